# SPDX-License-Identifier: Apache-2.0
# cmake -DDEF=<file> -DNAME=<dll> -P VelaDefLibrary.cmake: puts the line
# "LIBRARY <dll>" at the head of the module-definition file the linker
# wrote. GNU ld's --output-def leaves it out, and without it dlltool
# refuses the file and Microsoft's lib cannot tell which DLL the imports
# come from.
file(READ "${DEF}" text)
if(NOT text MATCHES "^LIBRARY ")
  file(WRITE "${DEF}" "LIBRARY ${NAME}\n${text}")
endif()
