# Component messages against the desktop host fixture.
pdl_add_test(messages_test WINDOWS_ONLY
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/messages_test_win.cpp
  LIBS pdl_messages advapi32
  VERSIONS win98 win2k winxp vista)
