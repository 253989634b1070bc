# Picture decoders: every input must decode or fail cleanly, within the limits.
pdl_add_fuzzer(png_decoder_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/png_decoder_fuzz.cpp
               LIBS pdl_imaging)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  # The same over the decoder's wider forms (SSSE3 to AVX-512), which the default
  # build leaves out; on a processor without them the target says so and stops.
  add_library(png_decoder_wide_objects OBJECT ${CMAKE_SOURCE_DIR}/imaging/png_decoder.cpp)
  target_compile_options(png_decoder_wide_objects PRIVATE ${PDL_FUZZ_FLAGS} -mssse3 -msse4.1
                         -mavx2 -mbmi2 -mavx512f -mavx512bw -mavx512vbmi)
  target_include_directories(png_decoder_wide_objects PRIVATE ${CMAKE_SOURCE_DIR})
  pdl_add_fuzzer(png_decoder_wide_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/png_decoder_fuzz.cpp
                 LIBS png_decoder_wide_objects pdl_imaging)
  target_compile_definitions(png_decoder_wide_fuzz PRIVATE PDL_WIDE_FORMS)
endif()
pdl_add_fuzzer(bmp_decoder_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/bmp_decoder_fuzz.cpp
               LIBS pdl_imaging)
pdl_add_fuzzer(resample_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/resample_fuzz.cpp LIBS pdl_imaging)
