# Tests of picture decoding, the resampler and icon synthesis.
set(pictures_dir ${CMAKE_CURRENT_LIST_DIR})
# The decoders' tests decode large pictures: each declares what it may use.
set(large_picture_mb 512)
pdl_add_test(png_decoder_test SOURCES ${pictures_dir}/png_decoder_test.cpp LIBS pdl_imaging
             MEMORY_MB ${large_picture_mb})
if(NOT PDL_WINDOWS)
  find_package(PNG REQUIRED)
  pdl_add_test(png_decoder_suite_test SOURCES ${pictures_dir}/png_decoder_suite_test.cpp
               LIBS pdl_imaging PNG::PNG NATIVE_ONLY MEMORY_MB ${large_picture_mb})
endif()
# The road of large pictures on more than one processor (a second thread
# unfilters while the caller inflates) for every file of the same tests.
pdl_add_test(png_decoder_test_worker
             SOURCES ${pictures_dir}/png_decoder_test.cpp ${pictures_dir}/worker_mode_always.cpp
             LIBS pdl_imaging PREFIX "worker.")
if(NOT PDL_WINDOWS)
  pdl_add_test(png_decoder_suite_test_worker
               SOURCES ${pictures_dir}/png_decoder_suite_test.cpp
                       ${pictures_dir}/worker_mode_always.cpp
               LIBS pdl_imaging PNG::PNG NATIVE_ONLY PREFIX "worker.")
endif()
pdl_add_test(vector_level_test SOURCES ${pictures_dir}/vector_level_test.cpp LIBS pdl_imaging
             VERSIONS win98 winxp)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86_64|AMD64|amd64)$")
  # The decoder's narrower forms, which this processor would not choose: the
  # same tests with the vector level capped at each (the widest it has runs in
  # the tests above). Under Wine too, where the plain C form is the one that
  # Windows 95 and NT 4 take.
  set(capped_levels plain sse2 sse41)
  set(levels ${capped_levels})
  if(NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
    list(REMOVE_ITEM levels sse41) # the widest a 32-bit build carries
  endif()
  foreach(level IN LISTS levels)
    list(FIND capped_levels ${level} number)
    foreach(t png_decoder_test png_decoder_suite_test)
      set(libs pdl_imaging)
      if(t STREQUAL "png_decoder_suite_test")
        if(PDL_WINDOWS)
          continue() # libpng is the reference, natively only
        endif()
        list(APPEND libs PNG::PNG)
      endif()
      pdl_add_test(${t}_${level}
                   SOURCES ${pictures_dir}/${t}.cpp ${pictures_dir}/vector_level_cap.cpp
                   LIBS ${libs} PREFIX "${level}." MEMORY_MB ${large_picture_mb})
      target_compile_definitions(${t}_${level} PRIVATE PDL_TEST_VECTOR_LEVEL=${number})
    endforeach()
  endforeach()
endif()
pdl_add_test(bmp_decoder_test SOURCES ${pictures_dir}/bmp_decoder_test.cpp LIBS pdl_imaging
             MEMORY_MB ${large_picture_mb})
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
               LIBS pdl_imaging_win WINDOWS_ONLY VERSIONS win98 winxp MEMORY_MB ${large_picture_mb})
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
pdl_add_test(picture_test SOURCES ${pictures_dir}/picture_test.cpp LIBS pdl_imaging
             MEMORY_MB ${large_picture_mb})
if(PDL_WINDOWS)
  # The Windows tool through tools/pdltool.sh, in a prefix of its own.
  add_test(NAME pdltool_wine_test
           COMMAND ${pictures_dir}/pdltool_wine_test.sh ${CMAKE_SOURCE_DIR}
                   ${CMAKE_CURRENT_BINARY_DIR}/pdltool_wine_test)
  set_tests_properties(pdltool_wine_test PROPERTIES TIMEOUT ${PDL_WINE_TEST_TIMEOUT}
                       ENVIRONMENT "PDL_BUILD_DIR=${CMAKE_BINARY_DIR}")
  # The wrapper itself: its prefixes, paths and text.
  add_test(NAME pdltool_wrapper_test
           COMMAND ${pictures_dir}/pdltool_wrapper_test.sh ${CMAKE_SOURCE_DIR}
                   ${CMAKE_CURRENT_BINARY_DIR}/pdltool_wrapper_test)
  set_tests_properties(pdltool_wrapper_test PROPERTIES TIMEOUT 300
                       ENVIRONMENT "PDL_BUILD_DIR=${CMAKE_BINARY_DIR}")
endif()
if(TARGET pdl_voviri_core AND NOT PDL_WINDOWS)
  # The JPEG plug-in's core compiled into its test with stb_image's allocations
  # counted.
  pdl_add_test(voviri_core_test
               SOURCES ${pictures_dir}/voviri_core_test.cpp
                       ${CMAKE_SOURCE_DIR}/imaging/jpeg_plugin/voviri_core.cpp
               LIBS pdl_imaging NATIVE_ONLY)
  target_include_directories(voviri_core_test PRIVATE /usr/include/stb)
  target_compile_options(voviri_core_test PRIVATE
                         -include ${pictures_dir}/counted_allocations.h)
endif()
