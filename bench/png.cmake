# PNG decoding of real pictures (run bench/setup.sh first; bench/run_png.sh does
# everything): bench_png and its peers, each a module of its own so that
# Debian's build and the same-flag build of one library sit in one process.
set(PDL_BENCH_DATA ${CMAKE_SOURCE_DIR}/build/bench-data CACHE PATH "bench/setup.sh's work folder")
find_package(PNG REQUIRED)
find_package(ZLIB REQUIRED)
find_library(SPNG_LIBRARY spng REQUIRED)
set(peers_dir ${CMAKE_CURRENT_LIST_DIR}/png_peers)

function(pdl_png_peer NAME SOURCE)
  add_library(${NAME} MODULE ${peers_dir}/${SOURCE})
  set_target_properties(${NAME} PROPERTIES PREFIX "")
  target_compile_options(${NAME} PRIVATE -O3 -march=native)
  # A static library inside stays private to the module.
  target_link_options(${NAME} PRIVATE -Wl,--exclude-libs,ALL -Wl,-Bsymbolic)
  add_dependencies(bench_png ${NAME})
endfunction()

pdl_add_benchmark(bench_png SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_png.cpp
                  LIBS pdl_imaging ZLIB::ZLIB ${CMAKE_DL_LIBS}
                  ARGS ${PDL_BENCH_DATA}/pictures ${PDL_BENCH_DATA}/generated)
target_include_directories(bench_png PRIVATE /usr/include/stb)

pdl_png_peer(peer_libpng_debian peer_libpng.c)
target_link_libraries(peer_libpng_debian PRIVATE PNG::PNG)
pdl_png_peer(peer_spng_debian peer_spng.c)
target_link_libraries(peer_spng_debian PRIVATE ${SPNG_LIBRARY})
if(EXISTS ${PDL_BENCH_DATA}/libpng/lib/libpng16.a)
  pdl_png_peer(peer_libpng_native peer_libpng.c)
  target_include_directories(peer_libpng_native BEFORE PRIVATE ${PDL_BENCH_DATA}/libpng/include)
  target_link_libraries(peer_libpng_native PRIVATE ${PDL_BENCH_DATA}/libpng/lib/libpng16.a
                        ZLIB::ZLIB m)
endif()
if(EXISTS ${PDL_BENCH_DATA}/spng/libspng_static.a)
  pdl_png_peer(peer_spng_native peer_spng.c)
  target_compile_definitions(peer_spng_native PRIVATE SPNG_STATIC)
  target_include_directories(peer_spng_native BEFORE PRIVATE ${PDL_BENCH_DATA}/spng)
  target_link_libraries(peer_spng_native PRIVATE ${PDL_BENCH_DATA}/spng/libspng_static.a
                        ZLIB::ZLIB m)
endif()
