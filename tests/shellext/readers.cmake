# Current icon readers: text rules (both trees).
pdl_add_test(readers_rules_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/readers_rules_test.cpp
  LIBS pdl_shellext_pure)
