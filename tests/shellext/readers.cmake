# Current icon readers: text rules (both trees).
pdl_add_test(readers_rules_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/readers_rules_test.cpp
  LIBS pdl_shellext_pure)

# The readers over real registry keys, ini files and shortcuts, on the Windows
# versions whose readings differ.
pdl_add_test(readers_win_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/readers_win_test.cpp
  LIBS pdl_shellext_core pdl_shellext_pure pdl_config pdl_settings pdl_imaging_win pdl_imaging pdl_messages
       pdl_exe_builder
  VERSIONS win98 win2k winxp vista
  WINDOWS_ONLY)

# pdltool show, set and restore driven from outside, per object kind.
pdl_add_test(readers_cli_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/readers_cli_test_win.cpp
  LIBS pdl_base ole32 uuid
  VERSIONS win98 win2k winxp vista
  WINDOWS_ONLY)
if(TARGET readers_cli_test)
  add_dependencies(readers_cli_test pdltool)
endif()

# Reader and writer agreement for the kinds that Wine's shell cannot classify: the
# record is the one classification fills, the writer stores, the reader reads back.
pdl_add_test(readers_writers_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/readers_writers_test_win.cpp
  LIBS pdl_config_win pdl_shellext_core pdl_shellext_pure pdl_config pdl_settings_win
       pdl_settings pdl_imaging_win pdl_imaging pdl_messages
  VERSIONS win98 win2k winxp vista
  WINDOWS_ONLY)

# First use before reading: the sample package beside the readers' module (this
# program, in a folder of its own so that no other test finds the package).
pdl_add_test(prepare_appearance_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/prepare_appearance_test_win.cpp
  LIBS pdl_shellext_core pdl_shellext_pure pdl_config pdl_settings pdl_imaging_win pdl_imaging pdl_messages
  VERSIONS win98 winxp
  WINDOWS_ONLY)
if(TARGET prepare_appearance_test)
  set_target_properties(prepare_appearance_test PROPERTIES
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/shellext/sample_step)
  add_custom_command(TARGET prepare_appearance_test POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:pdlapp_sample_package>
            $<TARGET_FILE_DIR:prepare_appearance_test>/sample.pdl6)
  add_dependencies(prepare_appearance_test pdlapp_sample_package)
endif()
