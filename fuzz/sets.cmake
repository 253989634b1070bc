# Appearance sets and the broken-icon check: a set file from anywhere, and the
# links, ini files and icon containers check reads under the user's folders.
pdl_add_fuzzer(appearance_set_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/appearance_set_fuzz.cpp
               LIBS pdl_config pdl_base)
pdl_add_fuzzer(icon_check_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/icon_check_fuzz.cpp
               LIBS pdl_shellext_pure pdl_base)
