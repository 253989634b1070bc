# What check reads and judges (both trees): shell links from their bytes, the
# containers an icon location names, and the repair a broken icon gets.
pdl_add_test(icon_check_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/link_file_test.cpp ${CMAKE_CURRENT_LIST_DIR}/icon_check_test.cpp
  LIBS pdl_shellext_pure pdl_exe_builder)
