# Test registration for both trees.
#
# pdl_add_test(NAME
#   SOURCES files...           test sources (GoogleTest)
#   LIBS targets...            libraries to link
#   [RESOURCES files.rc...]    resource scripts linked into the Windows test
#   [VERSIONS win98 win2k winxp vista ...]   Windows versions Wine reports (default winxp;
#                              in the 64-bit tree winxp64, in a 64-bit prefix)
#   [WINDOWS_ONLY] [NATIVE_ONLY] [NO_MAIN]
#   [OWN_DISPLAY]             a private Xvfb display (tests that need window activation)
#   [MEMORY_MB n])            what the test may use at most: ctest reserves it from the
#                             run's memory budget (tools/test.sh), and natively the
#                             program's address space is capped there
#
# On Windows each version becomes its own ctest entry "NAME@version", run by
# tests/wine/wine-run.sh in a private prefix with an Xvfb display.
include_guard(GLOBAL)

enable_testing()

if(PDL_WINDOWS)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set(PDL_GTEST_LIBS gtest gmock)
  set(PDL_GTEST_MAIN gtest_main)
  set(PDL_WINE_ROOT ${CMAKE_BINARY_DIR}/wine CACHE PATH "Private Wine prefixes of the test harness")
  set(PDL_WINE_RUN ${CMAKE_SOURCE_DIR}/tests/wine/wine-run.sh)
  # The 64-bit tree's prefixes are 64-bit; its tests use the 32-bit tree's programs
  # (pdltool, the setup) from PDL_WIN32_BINARY_DIR.
  if(PDL_WIN64)
    set(PDL_WINE_ARCH win64)
    get_filename_component(pdl_win32_default ${CMAKE_BINARY_DIR}/../win32 ABSOLUTE)
    set(PDL_WIN32_BINARY_DIR ${pdl_win32_default} CACHE PATH "The 32-bit Windows tree beside this one")
  else()
    set(PDL_WINE_ARCH win32)
    set(PDL_WIN32_BINARY_DIR ${CMAKE_BINARY_DIR})
  endif()
  set(PDL_WINE_ENV "PDL_WINE_ROOT=${PDL_WINE_ROOT};PDL_WINE_ARCH=${PDL_WINE_ARCH}")
  add_test(NAME harness.display.start
           COMMAND ${CMAKE_SOURCE_DIR}/tests/wine/display.sh start)
  add_test(NAME harness.display.stop
           COMMAND ${CMAKE_SOURCE_DIR}/tests/wine/display.sh stop)
  set_tests_properties(harness.display.start PROPERTIES FIXTURES_SETUP wine_display
                       ENVIRONMENT "${PDL_WINE_ENV}")
  set_tests_properties(harness.display.stop PROPERTIES FIXTURES_CLEANUP wine_display
                       ENVIRONMENT "${PDL_WINE_ENV}")
else()
  find_package(GTest REQUIRED)
  set(PDL_GTEST_LIBS GTest::gtest GTest::gmock)
  set(PDL_GTEST_MAIN GTest::gtest_main)
  include(GoogleTest)
endif()

# ctest's limit of a Windows test: what it means is "hung". The longest test takes
# about half a minute on an idle machine; the suite must hold on one several times
# slower (three runs side by side with every core busy, or two cores).
set(PDL_WINE_TEST_TIMEOUT 600)

# Runs a Windows program of the build under Wine as a ctest entry; the program is
# the whole Wine session of its prefix (wine-run.sh --once).
function(pdl_add_wine_command NAME)
  cmake_parse_arguments(W "" "VERSION;PREFIX;TIMEOUT" "COMMAND" ${ARGN})
  if(NOT W_VERSION)
    set(W_VERSION winxp)
    if(PDL_WIN64)
      set(W_VERSION winxp64)
    endif()
  endif()
  if(NOT W_PREFIX)
    set(W_PREFIX ${NAME})
  endif()
  if(NOT W_TIMEOUT)
    set(W_TIMEOUT ${PDL_WINE_TEST_TIMEOUT})
  endif()
  add_test(NAME ${NAME}
           COMMAND ${PDL_WINE_RUN} --prefix ${W_PREFIX} --version ${W_VERSION} --once -- ${W_COMMAND})
  set_tests_properties(${NAME} PROPERTIES FIXTURES_REQUIRED wine_display TIMEOUT ${W_TIMEOUT}
    ENVIRONMENT "${PDL_WINE_ENV};PDL_SOURCE_DIR=${CMAKE_SOURCE_DIR};PDL_BINARY_DIR=${CMAKE_BINARY_DIR};PDL_WIN32_BINARY_DIR=${PDL_WIN32_BINARY_DIR}")
endfunction()

function(pdl_add_test NAME)
  cmake_parse_arguments(T "WINDOWS_ONLY;NATIVE_ONLY;NO_MAIN;OWN_DISPLAY" "PREFIX;MEMORY_MB" "SOURCES;LIBS;RESOURCES;VERSIONS" ${ARGN})
  if(PDL_WINDOWS AND T_NATIVE_ONLY)
    return()
  endif()
  if(NOT PDL_WINDOWS AND T_WINDOWS_ONLY)
    return()
  endif()
  set(srcs ${T_SOURCES})
  if(PDL_WINDOWS)
    list(APPEND srcs ${T_RESOURCES})
  endif()
  add_executable(${NAME} ${srcs})
  target_link_libraries(${NAME} PRIVATE pdl_test_support ${T_LIBS} ${PDL_GTEST_LIBS})
  if(NOT T_NO_MAIN)
    target_link_libraries(${NAME} PRIVATE ${PDL_GTEST_MAIN})
  endif()
  set(memory_props "")
  if(T_MEMORY_MB)
    set(memory_props RESOURCE_GROUPS "memory:${T_MEMORY_MB}")
    if(NOT PDL_WINDOWS)
      # Wine reserves large address ranges of its own: the cap is native only.
      target_sources(${NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/memory_limit.cpp)
      set_source_files_properties(${CMAKE_SOURCE_DIR}/tests/support/memory_limit.cpp
        TARGET_DIRECTORY ${NAME} PROPERTIES COMPILE_DEFINITIONS PDL_TEST_MEMORY_MB=${T_MEMORY_MB})
    endif()
  endif()
  if(PDL_WINDOWS)
    set(versions ${T_VERSIONS})
    if(NOT versions)
      set(versions winxp)
      if(PDL_WIN64)
        set(versions winxp64)
      endif()
    endif()
    foreach(v IN LISTS versions)
      pdl_add_wine_command(${NAME}@${v} VERSION ${v} COMMAND $<TARGET_FILE:${NAME}>)
      if(T_OWN_DISPLAY)
        set_property(TEST ${NAME}@${v} APPEND PROPERTY ENVIRONMENT PDL_OWN_DISPLAY=1)
      endif()
      if(memory_props)
        set_tests_properties(${NAME}@${v} PROPERTIES ${memory_props})
      endif()
    endforeach()
  else()
    gtest_discover_tests(${NAME} DISCOVERY_MODE PRE_TEST TEST_PREFIX "${T_PREFIX}"
      PROPERTIES ENVIRONMENT "PDL_SOURCE_DIR=${CMAKE_SOURCE_DIR};PDL_BINARY_DIR=${CMAKE_BINARY_DIR}"
                 ${memory_props})
  endif()
endfunction()
