# First step of every install, before anything is copied: the prefix made plain, every program
# of the install present, the layout's folders made, and a note of which of them (and of the
# folders above them) existed before. Runs in the install script's scope; the other steps and
# every install rule after it see the plain prefix, and the last step (install-log.cmake) reads
# what it sets.
# A "~" the shell left as it is ("--prefix=~/x": it replaces "~" only at the start of a word)
# names no folder the user meant, though CMake counts such a path as absolute: refused, rather
# than installed into a folder "~" under "/".
if(CMAKE_INSTALL_PREFIX MATCHES "^~")
  message(FATAL_ERROR "The installation prefix \"${CMAKE_INSTALL_PREFIX}\" starts with \"~\", which was not replaced "
                      "by a home folder. Give it as an absolute path, such as \"$HOME/.local\" in the shell.")
endif()
if(NOT IS_ABSOLUTE "${CMAKE_INSTALL_PREFIX}")
  message(FATAL_ERROR "The installation prefix \"${CMAKE_INSTALL_PREFIX}\" is not an absolute path.")
endif()
if(CMAKE_INSTALL_PREFIX MATCHES "[\t\n;]")
  message(FATAL_ERROR "The installation prefix \"${CMAKE_INSTALL_PREFIX}\" holds a tab, a line break or a semicolon, "
                      "which the installation log cannot hold.")
endif()

# The prefix as the log must name it: no "//", no "." or ".." steps, no trailing "/". A ".."
# after a symbolic link would mean the link target's parent, not the folder it seems to be: such
# a prefix is refused rather than guessed.
string(REPLACE "/" ";" _quorvel_steps "${CMAKE_INSTALL_PREFIX}")
set(_quorvel_plain "")
foreach(_quorvel_step IN LISTS _quorvel_steps)
  if(_quorvel_step STREQUAL "" OR _quorvel_step STREQUAL ".")
    continue()
  endif()
  if(_quorvel_step STREQUAL "..")
    if(IS_SYMLINK "$ENV{DESTDIR}${_quorvel_plain}")
      message(FATAL_ERROR "The installation prefix \"${CMAKE_INSTALL_PREFIX}\" goes up (\"..\") from the symbolic link "
                          "\"${_quorvel_plain}\"; give the folder it means without \"..\".")
    endif()
    string(REGEX REPLACE "/[^/]*$" "" _quorvel_plain "${_quorvel_plain}")
    continue()
  endif()
  string(APPEND _quorvel_plain "/${_quorvel_step}")
endforeach()
if(_quorvel_plain STREQUAL "")
  set(_quorvel_plain "/")
endif()
if(NOT _quorvel_plain STREQUAL CMAKE_INSTALL_PREFIX)
  message(STATUS "Installation prefix: ${_quorvel_plain} (given as ${CMAKE_INSTALL_PREFIX})")
  set(CMAKE_INSTALL_PREFIX "${_quorvel_plain}")
endif()

# All or nothing: an install that stopped on a program not built would leave programs without
# their log and uninstaller.
file(STRINGS "${QUORVEL_PROGRAMS_FILE}" _quorvel_programs)
set(_quorvel_missing "")
foreach(_quorvel_program IN LISTS _quorvel_programs)
  string(REGEX REPLACE "^([^\t]*)\t(.*)$" "\\1" _quorvel_target "${_quorvel_program}")
  string(REGEX REPLACE "^([^\t]*)\t(.*)$" "\\2" _quorvel_file "${_quorvel_program}")
  if(NOT EXISTS "${_quorvel_file}")
    list(APPEND _quorvel_missing "${_quorvel_target}")
  endif()
endforeach()
if(_quorvel_missing)
  list(JOIN _quorvel_missing ", " _quorvel_missing)
  get_filename_component(_quorvel_build "${QUORVEL_PROGRAMS_FILE}" DIRECTORY)
  message(FATAL_ERROR "Not built yet: ${_quorvel_missing}. Nothing was installed. "
                      "Build every program first: cmake --build ${_quorvel_build}")
endif()

file(READ "${QUORVEL_FOLDERS_FILE}" _quorvel_folders)
string(REGEX REPLACE "/+$" "" _quorvel_prefix_slashless "${CMAKE_INSTALL_PREFIX}")
set(QUORVEL_FOLDERS_KNOWN "")   # every folder of the layout, relative to the prefix
set(QUORVEL_FOLDERS_BEFORE "")  # those of them that existed before this install
foreach(_quorvel_folder IN LISTS _quorvel_folders)
  set(_quorvel_walk "${_quorvel_folder}")
  while(NOT _quorvel_walk STREQUAL "")
    list(APPEND QUORVEL_FOLDERS_KNOWN "${_quorvel_walk}")
    if(IS_DIRECTORY "$ENV{DESTDIR}${_quorvel_prefix_slashless}/${_quorvel_walk}")
      list(APPEND QUORVEL_FOLDERS_BEFORE "${_quorvel_walk}")
    endif()
    get_filename_component(_quorvel_walk "${_quorvel_walk}" DIRECTORY)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES QUORVEL_FOLDERS_KNOWN)
# Made here, each with the mode 0755 (CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS), so that no
# step after this one meets a folder that the umask left open to others: the prefix and the
# folders above it that are missing first, one by one from the top, then the layout's.
set(_quorvel_missing_above "")
set(_quorvel_walk "${_quorvel_prefix_slashless}")
while(NOT _quorvel_walk STREQUAL "" AND NOT _quorvel_walk STREQUAL "/" AND NOT EXISTS "$ENV{DESTDIR}${_quorvel_walk}")
  list(PREPEND _quorvel_missing_above "${_quorvel_walk}")
  get_filename_component(_quorvel_walk "${_quorvel_walk}" DIRECTORY)
endwhile()
foreach(_quorvel_folder IN LISTS _quorvel_missing_above)
  file(INSTALL DESTINATION "${_quorvel_folder}" TYPE DIRECTORY FILES "")
endforeach()
foreach(_quorvel_folder IN LISTS QUORVEL_FOLDERS_KNOWN)
  file(INSTALL DESTINATION "${_quorvel_prefix_slashless}/${_quorvel_folder}" TYPE DIRECTORY FILES "")
endforeach()
