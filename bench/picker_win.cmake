# The Change Icon picker filled from a 300-icon library under Wine, against Wine's
# own PickIconDlg on the same file.
pdl_string_table(picker_bench_strings PDLSys)
# The library: a resource-only DLL with 300 group icons (the artwork's icons in turn).
set(picker_library_rc ${CMAKE_CURRENT_BINARY_DIR}/picker_library.rc)
set(body "")
set(art_icons animation browse cache changed damaged depth info)
foreach(i RANGE 1 300)
  math(EXPR pick "${i} % 7")
  list(GET art_icons ${pick} name)
  string(APPEND body "${i} ICON \"${PDL_ART_DIR}/${name}.ico\"\n")
endforeach()
file(CONFIGURE OUTPUT ${picker_library_rc} CONTENT "${body}" @ONLY)
add_library(picker_library300 MODULE ${picker_library_rc} ${CMAKE_SOURCE_DIR}/tests/panel/pack/pack_stub_win.c)
set_target_properties(picker_library300 PROPERTIES PREFIX "" OUTPUT_NAME picker_library300)
target_link_options(picker_library300 PRIVATE -static -nostartfiles -Wl,--entry,_DllMain@12)
add_dependencies(picker_library300 pdl_art)
add_executable(picker_fill_bench ${CMAKE_CURRENT_LIST_DIR}/picker_fill_bench_win.cpp
                              ${CMAKE_SOURCE_DIR}/resources/PDLSys/PDLSys.rc ${picker_bench_strings})
target_include_directories(picker_fill_bench PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/resources/PDLSys)
pdl_use_art(picker_fill_bench ${CMAKE_SOURCE_DIR}/resources/PDLSys/PDLSys.rc)
target_link_libraries(picker_fill_bench PRIVATE pdl_shellext_ui comctl32 ole32 uuid)
target_link_options(picker_fill_bench PRIVATE -static)
add_custom_target(run_picker_fill_bench
  COMMAND ${CMAKE_COMMAND} -E env PDL_WINE_ROOT=${CMAKE_BINARY_DIR}/bench-wine
          ${CMAKE_SOURCE_DIR}/tests/wine/display.sh start
  COMMAND ${CMAKE_COMMAND} -E env PDL_WINE_ROOT=${CMAKE_BINARY_DIR}/bench-wine
          ${CMAKE_SOURCE_DIR}/tests/wine/wine-run.sh --prefix picker_bench --version winxp --
          $<TARGET_FILE:picker_fill_bench> $<TARGET_FILE:picker_library300>
  COMMAND ${CMAKE_COMMAND} -E env PDL_WINE_ROOT=${CMAKE_BINARY_DIR}/bench-wine
          ${CMAKE_SOURCE_DIR}/tests/wine/display.sh stop
  USES_TERMINAL)
add_dependencies(picker_fill_bench picker_library300)
add_dependencies(bench run_picker_fill_bench)
