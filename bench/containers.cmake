# Extracting every group icon of a library against wrestool (icoutils), whole processes.
pdl_add_benchmark(extract_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/extract_bench.cpp LIBS pdl_imaging
                  ARGS $<TARGET_FILE:pdltool> /usr/lib/i386-linux-gnu/wine/i386-windows/shell32.dll 31)
add_dependencies(extract_bench pdltool)
