# First step of every install: which folders of the layout (and above them) exist already.
# Runs in the install script's scope; the last step (install-log.cmake) reads what it sets.
if(NOT IS_ABSOLUTE "${CMAKE_INSTALL_PREFIX}")
  message(FATAL_ERROR "The installation prefix \"${CMAKE_INSTALL_PREFIX}\" is not an absolute path.")
endif()
if(CMAKE_INSTALL_PREFIX MATCHES "[\t\n;]")
  message(FATAL_ERROR "The installation prefix \"${CMAKE_INSTALL_PREFIX}\" holds a tab, a line break or a semicolon, "
                      "which the installation log cannot hold.")
endif()
file(READ "${QUORVEL_FOLDERS_FILE}" _quorvel_folders)
set(QUORVEL_FOLDERS_KNOWN "")   # every folder of the layout, relative to the prefix
set(QUORVEL_FOLDERS_BEFORE "")  # those of them that existed before this install
foreach(_quorvel_folder IN LISTS _quorvel_folders)
  set(_quorvel_walk "${_quorvel_folder}")
  while(NOT _quorvel_walk STREQUAL "")
    list(APPEND QUORVEL_FOLDERS_KNOWN "${_quorvel_walk}")
    if(IS_DIRECTORY "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${_quorvel_walk}")
      list(APPEND QUORVEL_FOLDERS_BEFORE "${_quorvel_walk}")
    endif()
    get_filename_component(_quorvel_walk "${_quorvel_walk}" DIRECTORY)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES QUORVEL_FOLDERS_KNOWN)
