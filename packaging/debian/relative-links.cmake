# Run by CPack on the staged package, before it is packed: the commands' links in /usr/bin name
# their programs by absolute paths (right for an install that /usr/bin may link elsewhere);
# inside a package, whose folders dpkg owns, a link within /usr is relative, as Debian expects.
file(GLOB_RECURSE _quorvel_links LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/usr/*")
foreach(_quorvel_link IN LISTS _quorvel_links)
  if(NOT IS_SYMLINK "${_quorvel_link}")
    continue()
  endif()
  file(READ_SYMLINK "${_quorvel_link}" _quorvel_target)
  if(NOT _quorvel_target MATCHES "^/usr/")
    continue()
  endif()
  get_filename_component(_quorvel_folder "${_quorvel_link}" DIRECTORY)
  file(RELATIVE_PATH _quorvel_relative "${_quorvel_folder}" "${CPACK_TEMPORARY_DIRECTORY}${_quorvel_target}")
  file(REMOVE "${_quorvel_link}")
  file(CREATE_LINK "${_quorvel_relative}" "${_quorvel_link}" SYMBOLIC)
endforeach()
