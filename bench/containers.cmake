# Extracting every group icon of a library against wrestool (icoutils).
pdl_add_benchmark(extract_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/extract_bench.cpp LIBS pdl_imaging
                  ARGS /usr/lib/i386-linux-gnu/wine/i386-windows/shell32.dll 10)
