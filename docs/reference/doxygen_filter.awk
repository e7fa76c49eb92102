# Doxygen's input filter for arcuv's C++ headers (scripts/reference.sh): their comments
# are plain //, each above or beside what it describes. Inside namespace arcuv, one above
# a declaration reads as ///, and one beside a member or an enumerator as ///<; the
# header's opening comment stays the header's own, outside the reference.
/^namespace arcuv/ { inside = 1 }
inside && /^[[:space:]]*\/\/( |$)/ { sub(/\/\//, "///") }
inside && /^[[:space:]]+[A-Za-z_][^(]*[;,][[:space:]]*\/\/ / { sub(/\/\/ /, "///< ") }
{ print }
