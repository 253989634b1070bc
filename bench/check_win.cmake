# pdltool check's walk over 10,000 folders and shortcuts under Wine, against
# walking the same tree and reading every desktop.ini and shortcut file.
add_executable(check_bench ${CMAKE_CURRENT_LIST_DIR}/check_bench_win.cpp)
target_link_libraries(check_bench PRIVATE pdl_shellext_core ole32 uuid)
target_link_options(check_bench PRIVATE -static)
# The tree's icon file, beside the program.
add_custom_command(TARGET check_bench POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/fuzz/corpus/fuzz_icon_file/two.ico
          $<TARGET_FILE_DIR:check_bench>/check_bench.ico)
add_custom_target(run_check_bench
  COMMAND ${CMAKE_COMMAND} -E env PDL_WINE_ROOT=${CMAKE_BINARY_DIR}/bench-wine
          ${CMAKE_SOURCE_DIR}/tests/wine/wine-run.sh --prefix check_bench --version winxp --
          $<TARGET_FILE:check_bench>
  COMMAND ${CMAKE_COMMAND} -E env PDL_WINE_ROOT=${CMAKE_BINARY_DIR}/bench-wine
          ${CMAKE_SOURCE_DIR}/tests/wine/display.sh stop
  USES_TERMINAL)
add_dependencies(bench run_check_bench)
