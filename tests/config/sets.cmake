# Appearance sets (both trees): the file format and the portable object paths.
pdl_add_test(appearance_set_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/appearance_set_test.cpp ${CMAKE_CURRENT_LIST_DIR}/portable_path_test.cpp
  LIBS pdl_config)
