# Writes the launcher for the program at CORVELLE_BINDIR/corvelle from TEMPLATE into OUTPUT, at
# install time (the prefix is known then). The Exec line names the program bare where nothing in
# its path needs quotes: xdg-open without a known desktop (plain window managers, where browsers
# hand corvelle: addresses to it) reads no quotes, and every other opener runs the bare path too.
set(corvelle_program "${CORVELLE_BINDIR}/corvelle")
if(corvelle_program MATCHES "[ \t\"'\\\\><~|&;$*?#()`%]|\\[|\\]")
  # Quoted as desktop entries want it: ", `, $ and \ take a backslash, then every backslash is
  # doubled for the string; % is doubled as a field code.
  string(REPLACE "\\" "\\\\" corvelle_quoted "${corvelle_program}")
  string(REGEX REPLACE "([\"`$])" "\\\\\\1" corvelle_quoted "${corvelle_quoted}")
  string(REPLACE "\\" "\\\\" corvelle_quoted "${corvelle_quoted}")
  string(REPLACE "%" "%%" corvelle_quoted "${corvelle_quoted}")
  set(CORVELLE_EXEC "\"${corvelle_quoted}\"")
  message(WARNING "${corvelle_program} needs quotes in the launcher, which xdg-open without a known desktop "
                  "cannot start: sign-in finishes there only from a prefix without spaces or shell characters")
else()
  set(CORVELLE_EXEC "${corvelle_program}")
endif()
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
