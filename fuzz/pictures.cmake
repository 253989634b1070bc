# Picture decoders: every input must decode or fail cleanly, within the limits.
pdl_add_fuzzer(png_decoder_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/png_decoder_fuzz.cpp
               LIBS pdl_imaging)
pdl_add_fuzzer(bmp_decoder_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/bmp_decoder_fuzz.cpp
               LIBS pdl_imaging)
pdl_add_fuzzer(resample_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/resample_fuzz.cpp LIBS pdl_imaging)
