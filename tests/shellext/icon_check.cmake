# What check reads and judges (both trees): shell links from their bytes, the
# containers an icon location names, and the repair a broken icon gets.
pdl_add_test(icon_check_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/link_file_test.cpp ${CMAKE_CURRENT_LIST_DIR}/icon_check_test.cpp
  LIBS pdl_shellext_pure pdl_exe_builder)

# pdltool check under Wine: the kinds of broken icon, the repair and its undo.
if(PDL_WINDOWS)
  pdl_add_test(check_cli_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/check_cli_test_win.cpp
    LIBS pdl_shellext_pure pdl_config_win WINDOWS_ONLY VERSIONS win98 winxp vista)
  if(TARGET check_cli_test)
    add_dependencies(check_cli_test pdltool)
  endif()
endif()
