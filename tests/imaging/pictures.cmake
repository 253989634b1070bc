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
pdl_add_test(resample_reference_test SOURCES ${pictures_dir}/resample_reference_test.cpp
             LIBS pdl_imaging NATIVE_ONLY)
pdl_add_test(synth_test SOURCES ${pictures_dir}/synth_test.cpp LIBS pdl_imaging)
pdl_add_test(icon_tool_core_test SOURCES ${pictures_dir}/icon_tool_core_test.cpp LIBS pdl_imaging
             NATIVE_ONLY)
pdl_add_test(jpeg_rows_test SOURCES ${pictures_dir}/jpeg_rows_test.cpp LIBS pdl_imaging)
if(PDL_WINDOWS)
  # A stand-in plug-in that shows the engine's side of the JPEG contract.
  add_library(fake_voviri SHARED ${pictures_dir}/fake_voviri_win.cpp ${pictures_dir}/fake_voviri.def)
  set_target_properties(fake_voviri PROPERTIES PREFIX "" OUTPUT_NAME voviri
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fake_jpeg_plugin)
  target_link_options(fake_voviri PRIVATE -static)
  pdl_add_test(picture_win_test SOURCES ${pictures_dir}/picture_win_test.cpp
               LIBS pdl_imaging_win WINDOWS_ONLY VERSIONS win98 winxp)
  add_dependencies(picture_win_test fake_voviri voviri)
endif()
pdl_add_test(resample_win_test SOURCES ${pictures_dir}/resample_win_test.cpp
             LIBS pdl_imaging_win WINDOWS_ONLY)
pdl_add_test(synth_win_test SOURCES ${pictures_dir}/synth_win_test.cpp LIBS pdl_imaging_win
             WINDOWS_ONLY VERSIONS win98 win2k winxp vista)
if(NOT PDL_WINDOWS)
  add_test(NAME pdltool_pictures_test
           COMMAND ${pictures_dir}/pdltool_pictures_test.sh $<TARGET_FILE:pdltool> ${CMAKE_SOURCE_DIR})
  add_test(NAME pdltool_icon_commands_test
           COMMAND ${pictures_dir}/pdltool_icon_commands_test.sh $<TARGET_FILE:pdltool> ${CMAKE_SOURCE_DIR})
endif()
pdl_add_test(picture_test SOURCES ${pictures_dir}/picture_test.cpp LIBS pdl_imaging)
if(PDL_WINDOWS)
  # The Windows tool through tools/pdltool.sh, in a prefix of its own.
  add_test(NAME pdltool_wine_test
           COMMAND ${pictures_dir}/pdltool_wine_test.sh ${CMAKE_SOURCE_DIR}
                   ${CMAKE_CURRENT_BINARY_DIR}/pdltool_wine_test)
  set_tests_properties(pdltool_wine_test PROPERTIES TIMEOUT 120
                       ENVIRONMENT "PDL_BUILD_DIR=${CMAKE_BINARY_DIR}")
endif()
