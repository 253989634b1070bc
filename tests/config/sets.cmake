# Appearance sets (both trees): the file format, the portable object paths and
# the icon metrics as the registry keeps them.
pdl_add_test(appearance_set_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/appearance_set_test.cpp ${CMAKE_CURRENT_LIST_DIR}/portable_path_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/window_metrics_test.cpp
  LIBS pdl_config)
