# Picture decoders: every input must decode or fail cleanly, within the limits.
# The PNG target decodes each input in every vector form this processor runs
# (plain C to AVX-512) and checks that they agree.
pdl_add_fuzzer(png_decoder_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/png_decoder_fuzz.cpp
               LIBS pdl_imaging)
pdl_add_fuzzer(bmp_decoder_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/bmp_decoder_fuzz.cpp
               LIBS pdl_imaging)
pdl_add_fuzzer(resample_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/resample_fuzz.cpp LIBS pdl_imaging)
