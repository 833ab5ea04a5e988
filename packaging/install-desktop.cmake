# Install step: the desktop entries, made for the prefix they are installed under (their Exec
# and Icon keys name absolute paths, so they work for any prefix, also one not on the PATH).
# Written straight into place, each whole and with the mode 0644 (install-write.cmake), so the
# install writes nothing into the build folder but CMake's own manifest.
# Expects QUORVEL_DESKTOP_TEMPLATES, the *.desktop.in files.
include("${CMAKE_CURRENT_LIST_DIR}/install-write.cmake")
string(REGEX REPLACE "/+$" "" _quorvel_prefix "${CMAKE_INSTALL_PREFIX}")

# A path as one quoted argument of an Exec key: the quoting rules of the desktop entry format,
# then its string escapes.
function(_quorvel_exec_argument path out)
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" quoted "${path}")
  string(REPLACE "\\" "\\\\" quoted "${quoted}")
  string(REPLACE "%" "%%" quoted "${quoted}")
  set(${out} "\"${quoted}\"" PARENT_SCOPE)
endfunction()

_quorvel_exec_argument("${_quorvel_prefix}/bin/quorvel-lite" QUORVEL_EXEC_TRAINER)
_quorvel_exec_argument("${_quorvel_prefix}/lib/quorvel-lite/uninstall" QUORVEL_EXEC_UNINSTALL)
string(REPLACE "\\" "\\\\" QUORVEL_ICON "${_quorvel_prefix}/share/icons/hicolor/scalable/apps/org.quorvel.QuorvelLite.svg")
set(_quorvel_applications "${_quorvel_prefix}/share/applications")
foreach(_quorvel_template IN LISTS QUORVEL_DESKTOP_TEMPLATES)
  get_filename_component(_quorvel_name "${_quorvel_template}" NAME)
  string(REGEX REPLACE "\\.in$" "" _quorvel_name "${_quorvel_name}")
  set(_quorvel_entry "${_quorvel_applications}/${_quorvel_name}")
  file(READ "${_quorvel_template}" _quorvel_text)
  string(CONFIGURE "${_quorvel_text}" _quorvel_text @ONLY)
  message(STATUS "Installing: $ENV{DESTDIR}${_quorvel_entry}")
  quorvel_write_whole("${_quorvel_entry}" "${_quorvel_text}")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${_quorvel_entry}")
endforeach()
