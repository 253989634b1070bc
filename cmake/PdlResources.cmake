# String tables are kept as fragments, one per unit that owns the texts
# (resources/<Deliverable>/strings/*.str, lines of the form `2151, "Shortcut"`),
# and joined into one STRINGTABLE per deliverable, so that each unit edits its own file.
include_guard(GLOBAL)

# pdl_string_table(<out-var> <deliverable>): generates the joined .rc and returns its path.
function(pdl_string_table OUT DELIVERABLE)
  set(dir ${CMAKE_SOURCE_DIR}/resources/${DELIVERABLE}/strings)
  file(GLOB fragments CONFIGURE_DEPENDS ${dir}/*.str)
  list(SORT fragments)
  if(NOT fragments)
    set(${OUT} "" PARENT_SCOPE) # windres rejects an empty table
    return()
  endif()
  set(body "// Generated from resources/${DELIVERABLE}/strings/*.str; edit those.\n")
  string(APPEND body "#include <windows.h>\nLANGUAGE LANG_ENGLISH, SUBLANG_ENGLISH_US\nSTRINGTABLE\nBEGIN\n")
  foreach(f IN LISTS fragments)
    file(READ ${f} text)
    string(APPEND body "${text}\n")
  endforeach()
  string(APPEND body "END\n")
  set(out ${CMAKE_BINARY_DIR}/generated/${DELIVERABLE}_strings.rc)
  file(CONFIGURE OUTPUT ${out} CONTENT "${body}" @ONLY)
  set(${OUT} ${out} PARENT_SCOPE)
endfunction()
