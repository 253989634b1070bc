# Appearance sets (both trees): the file format, the portable object paths and
# the icon metrics as the registry keeps them.
pdl_add_test(appearance_set_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/appearance_set_test.cpp ${CMAKE_CURRENT_LIST_DIR}/portable_path_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/window_metrics_test.cpp
  LIBS pdl_config)

# save-set and load-set through pdltool under Wine.
if(PDL_WINDOWS)
  pdl_add_test(sets_cli_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/sets_cli_test_win.cpp
    LIBS pdl_config_win WINDOWS_ONLY VERSIONS win98 winxp vista)
  if(TARGET sets_cli_test)
    add_dependencies(sets_cli_test pdltool)
  endif()
endif()

# Two machines (Wine prefixes) through tools/pdltool.sh: a set saved on one and
# loaded on a fresh one, undone; a folder's icon broken, checked, repaired, undone.
if(PDL_WINDOWS)
  add_test(NAME sets_two_machines_test
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/sets_two_machines_test.sh ${CMAKE_SOURCE_DIR}
                   ${CMAKE_CURRENT_BINARY_DIR}/sets_two_machines_test)
  set_tests_properties(sets_two_machines_test PROPERTIES TIMEOUT 300
                       ENVIRONMENT "PDL_BUILD_DIR=${CMAKE_BINARY_DIR}")
endif()
