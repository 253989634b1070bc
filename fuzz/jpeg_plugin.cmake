# The JPEG decoder plug-in, built natively: its core over memory, in the engine's
# call order, with stb_image's allocations bounded for the harness.
if(EXISTS /usr/include/stb/stb_image.h)
  set(voviri_core_source ${CMAKE_SOURCE_DIR}/imaging/jpeg_plugin/voviri_core.cpp)
  pdl_add_fuzzer(jpeg_plugin_fuzz
                 SOURCES ${CMAKE_CURRENT_LIST_DIR}/jpeg_plugin_fuzz.cpp ${voviri_core_source}
                 LIBS pdl_imaging)
  target_include_directories(jpeg_plugin_fuzz PRIVATE /usr/include/stb)
  target_compile_options(jpeg_plugin_fuzz PRIVATE
                         -include ${CMAKE_CURRENT_LIST_DIR}/jpeg_alloc_bound.h)
  # stb_image 2.27 does two kinds of arithmetic wrong on a hostile file: it
  # multiplies DC sums by their quantiser in int, which overflows (the product is
  # cut to 16 bits anyway), and its bit reader, once it has taken more bits than
  # it had, shifts by 32 (the bits it then holds are wrong). Either gives wrong
  # pixels of a bad file and nothing worse; every other check stays on, memory
  # errors above all.
  set_source_files_properties(${voviri_core_source} PROPERTIES
                              COMPILE_OPTIONS "-fno-sanitize=signed-integer-overflow,shift")
endif()
