# Listing a file whose group and icon directories are full (65,535 each).
pdl_add_benchmark(group_list_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/group_list_bench.cpp
                  LIBS pdl_imaging pdl_exe_builder
                  ARGS 65535 1 $<TARGET_FILE:pdltool>)
