# PNG decoding of real pictures as the Windows product decodes them, under Wine
# (bench/run_png_win.sh does everything): the engine of this tree against libpng
# and spng built by the same compiler with the same flags and Debian's mingw
# zlib (bench/setup.sh builds them), and stb_image, all in one process.
set(PDL_BENCH_DATA ${CMAKE_SOURCE_DIR}/build/bench-data CACHE PATH "bench/setup.sh's work folder")
set(mingw_peers ${PDL_BENCH_DATA}/mingw)
find_library(PDL_BENCH_ZLIB_STATIC NAMES libz.a REQUIRED)
add_executable(bench_png ${CMAKE_CURRENT_LIST_DIR}/bench_png.cpp)
target_include_directories(bench_png PRIVATE ${CMAKE_SOURCE_DIR} /usr/include/stb)
target_link_libraries(bench_png PRIVATE pdl_imaging_win ${PDL_BENCH_ZLIB_STATIC})
target_link_options(bench_png PRIVATE -static)
# stb_image's own code, warnings and all, is not ours to mend.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/bench_png.cpp PROPERTIES COMPILE_OPTIONS -w)

function(pdl_png_peer_win NAME SOURCE LIB INCLUDE)
  add_library(${NAME} MODULE ${CMAKE_CURRENT_LIST_DIR}/png_peers/${SOURCE})
  set_target_properties(${NAME} PROPERTIES PREFIX "")
  target_compile_definitions(${NAME} PRIVATE PDL_PEER_MODULE SPNG_STATIC)
  target_include_directories(${NAME} BEFORE PRIVATE ${INCLUDE})
  target_link_libraries(${NAME} PRIVATE ${LIB} ${PDL_BENCH_ZLIB_STATIC})
  target_link_options(${NAME} PRIVATE -static)
  add_dependencies(bench_png ${NAME})
endfunction()
if(EXISTS ${mingw_peers}/libpng/lib/libpng16.a)
  pdl_png_peer_win(peer_libpng_mingw peer_libpng.c ${mingw_peers}/libpng/lib/libpng16.a
                   ${mingw_peers}/libpng/include)
endif()
if(EXISTS ${mingw_peers}/spng/libspng_static.a)
  pdl_png_peer_win(peer_spng_mingw peer_spng.c ${mingw_peers}/spng/libspng_static.a
                   ${mingw_peers}/spng)
endif()
