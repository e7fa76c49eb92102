# Turns the export table (arcuv.def) into a GNU ld version script: the names it lists
# are exported, everything else is local. Run with -DDEF=<arcuv.def> -DOUT=<file>.
file(STRINGS "${DEF}" lines ENCODING UTF-8)
set(globals "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]*\"([^\"]+)\"[ \t]+@[0-9]+")
    string(APPEND globals "    \"${CMAKE_MATCH_1}\";\n")
  endif()
endforeach()
if(globals STREQUAL "")
  message(FATAL_ERROR "${DEF}: no export lines of the form \"name\" @ordinal")
endif()
file(WRITE "${OUT}.tmp" "{\n  global:\n${globals}  local: *;\n};\n")
file(RENAME "${OUT}.tmp" "${OUT}")
