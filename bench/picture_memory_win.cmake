# The memory of a picture's decoding under Wine: an 8000 x 8000 JPEG through the
# plug-in against a PNG and a BMP of the same size, each in a process of its own.
# The pictures are made by ImageMagick in the build tree when the bench runs.
add_executable(picture_memory_bench ${CMAKE_CURRENT_LIST_DIR}/picture_memory_bench_win.cpp)
target_include_directories(picture_memory_bench PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(picture_memory_bench PRIVATE pdl_imaging_win psapi)
target_link_options(picture_memory_bench PRIVATE -static)
add_dependencies(picture_memory_bench voviri)
set(memory_pictures ${CMAKE_CURRENT_BINARY_DIR}/memory_pictures)
add_custom_target(run_picture_memory_bench
  COMMAND ${CMAKE_COMMAND} -E make_directory ${memory_pictures}
  COMMAND /usr/bin/convert -size 8000x8000 -seed 7 plasma:fractal -depth 8 ${memory_pictures}/big.png
  COMMAND /usr/bin/convert ${memory_pictures}/big.png -quality 90 ${memory_pictures}/big.jpg
  COMMAND /usr/bin/convert ${memory_pictures}/big.png -type TrueColor BMP3:${memory_pictures}/big.bmp
  COMMAND ${CMAKE_COMMAND} -E env PDL_WINE_ROOT=${CMAKE_BINARY_DIR}/bench-wine
          ${CMAKE_SOURCE_DIR}/tests/wine/wine-run.sh --prefix picture_memory_bench --version winxp --
          $<TARGET_FILE:picture_memory_bench> ${CMAKE_BINARY_DIR}/bin
          ${memory_pictures}/big.jpg ${memory_pictures}/big.png ${memory_pictures}/big.bmp
          ${CMAKE_SOURCE_DIR}/fuzz/corpus/jpeg_plugin_fuzz/claims-12000.jpg
  COMMAND ${CMAKE_COMMAND} -E env PDL_WINE_ROOT=${CMAKE_BINARY_DIR}/bench-wine
          ${CMAKE_SOURCE_DIR}/tests/wine/display.sh stop
  USES_TERMINAL)
add_dependencies(bench run_picture_memory_bench)
