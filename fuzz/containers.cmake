# The icon engine's containers: the icon file test, group icons of PE and NE
# files, the 16-bit library lister and the animated cursor reader.
pdl_add_fuzzer(fuzz_icon_file SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_icon_file.cpp LIBS pdl_imaging)
pdl_add_fuzzer(fuzz_group_icon SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_group_icon.cpp LIBS pdl_imaging)
pdl_add_fuzzer(fuzz_icon_library16 SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_icon_library16.cpp LIBS pdl_imaging)
pdl_add_fuzzer(fuzz_ani_reader SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_ani_reader.cpp LIBS pdl_imaging)
pdl_add_fuzzer(fuzz_icon_pixels SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_icon_pixels.cpp LIBS pdl_imaging)
