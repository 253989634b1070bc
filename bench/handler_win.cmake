# The icon handler's record lookup under Wine: GetIconLocation for programs with a
# record against the floor of one registry read, one read by name against the
# enumeration of every record, and the crash guard's arming.
add_executable(handler_lookup_bench ${CMAKE_CURRENT_LIST_DIR}/handler_lookup_bench_win.cpp)
target_link_libraries(handler_lookup_bench PRIVATE pdl_iconhandler_win ole32 uuid)
target_link_options(handler_lookup_bench PRIVATE -static)
add_dependencies(handler_lookup_bench PDLIcon)
add_custom_target(run_handler_lookup_bench
  COMMAND ${CMAKE_COMMAND} -E env PDL_WINE_ROOT=${CMAKE_BINARY_DIR}/bench-wine
          ${CMAKE_SOURCE_DIR}/tests/wine/wine-run.sh --prefix handler_bench --version winxp --
          $<TARGET_FILE:handler_lookup_bench> $<TARGET_FILE:PDLIcon>
  COMMAND ${CMAKE_COMMAND} -E env PDL_WINE_ROOT=${CMAKE_BINARY_DIR}/bench-wine
          ${CMAKE_SOURCE_DIR}/tests/wine/display.sh stop
  USES_TERMINAL)
add_dependencies(bench run_handler_lookup_bench)
