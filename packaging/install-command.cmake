# Install step: <prefix>/bin/QUORVEL_COMMAND_NAME, a relative symbolic link to
# QUORVEL_COMMAND_TARGET (a program in the installation folder). The log lists it as a link.
set(_quorvel_command "${CMAKE_INSTALL_PREFIX}/bin/${QUORVEL_COMMAND_NAME}")
message(STATUS "Installing: $ENV{DESTDIR}${_quorvel_command}")
file(MAKE_DIRECTORY "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin")
file(REMOVE "$ENV{DESTDIR}${_quorvel_command}")
file(CREATE_LINK "${QUORVEL_COMMAND_TARGET}" "$ENV{DESTDIR}${_quorvel_command}" SYMBOLIC)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${_quorvel_command}")
