# Ini entries read from bytes, and the checksum of stored bytes (both trees).
pdl_add_test(ini_text_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ini_text_test.cpp
                                   ${CMAKE_CURRENT_LIST_DIR}/crc32_test.cpp LIBS pdl_base)
