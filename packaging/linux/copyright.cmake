# Writes the package's copyright file: TEMPLATE with the contact and the
# SIL Open Font License's text filled in, the latter as a field's
# continuation lines (one space before each line, " ." for an empty one).
#
#   cmake -DTEMPLATE=copyright.in -DOFL=<font package>/LICENSE -DCONTACT=... -DOUTPUT=copyright -P copyright.cmake
file(READ ${OFL} text)
# The font package's file starts with its own copyright line, which the
# template states per font; the licence proper follows.
string(FIND "${text}" "This Font Software is licensed under the SIL Open Font License, Version 1.1." start)
if(start LESS 0)
  message(FATAL_ERROR "${OFL} does not hold the SIL Open Font License 1.1")
endif()
string(SUBSTRING "${text}" ${start} -1 text)
string(REPLACE "\r" "" text "${text}")
string(REGEX REPLACE "[ \t]+\n" "\n" text "${text}")
string(STRIP "${text}" text)
string(REPLACE "\n" "\n " text " ${text}")
# "\n \n \n" needs two passes: each pass mends every other empty line.
while(text MATCHES "\n \n")
  string(REPLACE "\n \n" "\n .\n" text "${text}")
endwhile()
set(OFL_TEXT "${text}")
set(ZENTIK_CONTACT "${CONTACT}")
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
