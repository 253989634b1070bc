# Settings tree: byte layouts (both trees) and the registry side (under Wine).
pdl_add_test(settings_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_test.cpp LIBS pdl_settings)
pdl_add_test(settings_win_test WINDOWS_ONLY
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_win_test.cpp
  LIBS pdl_settings_win
  VERSIONS win98 win2k winxp vista)
