# 64-bit Windows cross build with mingw-w64 (the modules a 64-bit shell loads).
set(PDL_MINGW_TARGET x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)
