# Writes Debian's machine-readable copyright file from the licence text.
# cmake -DLICENSE=path/LICENSE -DOUTPUT=path/copyright -P debian_copyright.cmake
file(READ "${LICENSE}" text)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" notice "${text}")
set(holder "${CMAKE_MATCH_1}")
# The licence paragraph holds the terms, without the title and the notice.
string(FIND "${text}" "Permission is hereby granted" start)
string(SUBSTRING "${text}" ${start} -1 terms)
string(STRIP "${terms}" terms)
string(REPLACE "\n\n" "\n.\n" terms "${terms}")
string(REPLACE "\n" "\n " terms "${terms}")
file(WRITE "${OUTPUT}" "\
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: halvex

Files: *
Copyright: ${holder}
License: Expat
 ${terms}
")
