# Tests of the icon model and containers (icon files, programs, libraries, animated cursors).
pdl_add_test(icon_file_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/icon_file_test.cpp LIBS pdl_imaging)
