# pdltool convert --sizes of a 4096 x 4096 picture against ImageMagick's icon:auto-resize.
pdl_add_benchmark(convert_sizes_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/convert_sizes_bench.cpp
                  LIBS pdl_imaging ARGS $<TARGET_FILE:pdltool> 3)
add_dependencies(convert_sizes_bench pdltool)
