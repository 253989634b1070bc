# pdltool convert --sizes of a 4096 x 4096 picture against ImageMagick's
# icon:auto-resize and Pillow's icon writer, whole processes. The pdltool timed is
# this tree's; for the flags that ship, run it by hand with build/native's.
pdl_add_benchmark(convert_sizes_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/convert_sizes_bench.cpp
                  LIBS pdl_imaging ARGS $<TARGET_FILE:pdltool> 11)
add_dependencies(convert_sizes_bench pdltool)
