# PDLDisp: its pure rules natively, the component inside the desktop host under Wine.
pdl_add_test(desktop_core_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/caption_colors_test.cpp ${CMAKE_CURRENT_LIST_DIR}/desktop_items_test.cpp
  LIBS pdl_desktop)
if(PDL_WINDOWS)
  pdl_add_test(disp_lifecycle_test WINDOWS_ONLY
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/disp_lifecycle_test_win.cpp
    LIBS pdl_messages advapi32 comctl32
    VERSIONS win98 winxp vista)
  add_dependencies(disp_lifecycle_test PDLDisp)
  pdl_add_test(disp_colors_test WINDOWS_ONLY
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/disp_colors_test_win.cpp
    LIBS advapi32 comctl32
    VERSIONS winxp)
  add_dependencies(disp_colors_test PDLDisp)
endif()
if(PDL_WINDOWS)
  pdl_add_test(disp_animation_test WINDOWS_ONLY
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/disp_animation_test_win.cpp
    LIBS pdl_exe_builder advapi32 comctl32 ole32 uuid shell32
    VERSIONS winxp win98
    OWN_DISPLAY)
  add_dependencies(disp_animation_test PDLDisp pdltool)
endif()
if(PDL_WINDOWS)
  # Many hosts one after another, some cases waiting seconds on the component's
  # own timers (rotation turns, a window the system must call hung): the limit
  # is for a hung run on a machine several times slower.
  set_tests_properties(disp_animation_test@winxp disp_animation_test@win98 PROPERTIES TIMEOUT 1800)
endif()
