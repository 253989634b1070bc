# Tests of picture decoding, the resampler and icon synthesis.
set(pictures_dir ${CMAKE_CURRENT_LIST_DIR})
pdl_add_test(png_decoder_test SOURCES ${pictures_dir}/png_decoder_test.cpp LIBS pdl_imaging)
if(NOT PDL_WINDOWS)
  find_package(PNG REQUIRED)
  pdl_add_test(png_decoder_suite_test SOURCES ${pictures_dir}/png_decoder_suite_test.cpp
               LIBS pdl_imaging PNG::PNG NATIVE_ONLY)
endif()
