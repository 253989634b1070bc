# PNG decoding against libpng, spng and stb_image; picture-to-icon conversion
# against stb_image_resize, Pillow and ImageMagick.
find_package(PNG REQUIRED)
find_library(SPNG_LIBRARY spng REQUIRED)
pdl_add_benchmark(bench_pictures SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_pictures.cpp
                  LIBS pdl_imaging PNG::PNG ${SPNG_LIBRARY} ZLIB::ZLIB)
target_include_directories(bench_pictures PRIVATE /usr/include/stb)
