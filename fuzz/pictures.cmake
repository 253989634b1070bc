# Picture decoders: every input must decode or fail cleanly, within the limits.
pdl_add_fuzz_target(png_decoder_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/png_decoder_fuzz.cpp
                    LIBS pdl_imaging)
pdl_add_fuzz_target(bmp_decoder_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/bmp_decoder_fuzz.cpp
                    LIBS pdl_imaging)
