# Install step: the desktop entries, made for the prefix they are installed under (their Exec
# and Icon keys name absolute paths, so they work for any prefix, also one not on the PATH).
# Expects QUORVEL_DESKTOP_TEMPLATES (the *.desktop.in files) and QUORVEL_DESKTOP_STAGING.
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
file(MAKE_DIRECTORY "${QUORVEL_DESKTOP_STAGING}")
set(_quorvel_entries "")
foreach(_quorvel_template IN LISTS QUORVEL_DESKTOP_TEMPLATES)
  get_filename_component(_quorvel_name "${_quorvel_template}" NAME)
  string(REGEX REPLACE "\\.in$" "" _quorvel_name "${_quorvel_name}")
  configure_file("${_quorvel_template}" "${QUORVEL_DESKTOP_STAGING}/${_quorvel_name}" @ONLY)
  list(APPEND _quorvel_entries "${QUORVEL_DESKTOP_STAGING}/${_quorvel_name}")
endforeach()
file(INSTALL DESTINATION "${_quorvel_prefix}/share/applications" TYPE FILE FILES ${_quorvel_entries})
