# Tests of the icon model and containers (icon files, programs, libraries, animated cursors).
pdl_add_test(icon_file_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/icon_file_test.cpp LIBS pdl_imaging NATIVE_ONLY)
add_library(pdl_exe_builder STATIC ${CMAKE_CURRENT_LIST_DIR}/exe_builder.cpp)
target_include_directories(pdl_exe_builder PUBLIC ${CMAKE_SOURCE_DIR})
pdl_add_test(group_icon_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/group_icon_test.cpp LIBS pdl_imaging pdl_exe_builder
             NATIVE_ONLY)
if(PDL_WINDOWS)
  pdl_string_table(containers_test_strings PDLSys)
  pdl_add_test(icon_engine_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/icon_engine_test_win.cpp
               LIBS pdl_imaging_win pdl_exe_builder RESOURCES ${containers_test_strings}
               WINDOWS_ONLY VERSIONS win98 winxp)
  pdl_add_test(ani_icon_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ani_icon_test_win.cpp
               LIBS pdl_imaging_win pdl_exe_builder WINDOWS_ONLY)
endif()
pdl_add_test(ani_reader_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ani_reader_test.cpp LIBS pdl_imaging pdl_exe_builder
             NATIVE_ONLY)
if(NOT PDL_WINDOWS)
  add_test(NAME pdltool_containers_test
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/pdltool_containers_test.sh $<TARGET_FILE:pdltool>)
endif()
