# 32-bit Windows cross build with mingw-w64 (the whole product).
set(PDL_MINGW_TARGET i686)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)
