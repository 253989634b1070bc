# Context-menu extension: the readers' text rules and classification's item id
# parser read what the registry, ini files and the shell hand them.
pdl_add_fuzzer(shellext_rules_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/shellext_rules_fuzz.cpp
               LIBS pdl_shellext_pure)
pdl_add_fuzzer(item_parser_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/item_parser_fuzz.cpp
               LIBS pdl_shellext_pure)
