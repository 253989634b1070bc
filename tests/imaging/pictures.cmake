# Tests of picture decoding, the resampler and icon synthesis.
set(pictures_dir ${CMAKE_CURRENT_LIST_DIR})
pdl_add_test(png_decoder_test SOURCES ${pictures_dir}/png_decoder_test.cpp LIBS pdl_imaging)
if(NOT PDL_WINDOWS)
  find_package(PNG REQUIRED)
  pdl_add_test(png_decoder_suite_test SOURCES ${pictures_dir}/png_decoder_suite_test.cpp
               LIBS pdl_imaging PNG::PNG NATIVE_ONLY)
endif()
pdl_add_test(bmp_decoder_test SOURCES ${pictures_dir}/bmp_decoder_test.cpp LIBS pdl_imaging)
pdl_add_test(resample_test SOURCES ${pictures_dir}/resample_test.cpp LIBS pdl_imaging)
pdl_add_test(synth_test SOURCES ${pictures_dir}/synth_test.cpp LIBS pdl_imaging)
pdl_add_test(jpeg_rows_test SOURCES ${pictures_dir}/jpeg_rows_test.cpp LIBS pdl_imaging)
