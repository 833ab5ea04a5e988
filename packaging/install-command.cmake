# Install step: <prefix>/bin/QUORVEL_COMMAND_NAME, a symbolic link to the program
# QUORVEL_COMMAND_PROGRAM in the installation folder by its absolute path under the prefix (not
# under a staging DESTDIR). An absolute target works also when <prefix>/bin is itself a link to
# another folder, where a relative one would resolve from the wrong place. The log lists it as a link.
set(_quorvel_command "${CMAKE_INSTALL_PREFIX}/bin/${QUORVEL_COMMAND_NAME}")
set(_quorvel_target "${CMAKE_INSTALL_PREFIX}/lib/quorvel-lite/${QUORVEL_COMMAND_PROGRAM}")
string(REGEX REPLACE "^//+" "/" _quorvel_command "${_quorvel_command}")
string(REGEX REPLACE "^//+" "/" _quorvel_target "${_quorvel_target}")
message(STATUS "Installing: $ENV{DESTDIR}${_quorvel_command}")
file(REMOVE "$ENV{DESTDIR}${_quorvel_command}")
file(CREATE_LINK "${_quorvel_target}" "$ENV{DESTDIR}${_quorvel_command}" SYMBOLIC)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${_quorvel_command}")
