# The installed layout. Programs go into the installation folder <prefix>/lib/quorvel-lite,
# beside the platform uninstaller and the installation log ST6UNST.LOG. The install writes the
# log last, from everything it installed (packaging/install-log.cmake), so a program added
# later needs only its quorvel_install_program() line.
set(QUORVEL_INSTALL_FOLDER lib/quorvel-lite)

# The installation log and the platform uninstaller that reads it form an install component of
# their own. `cmake --install` installs every component; the Debian package leaves this one out,
# since there the package manager keeps the list of installed files and removes them.
set(QUORVEL_LOG_COMPONENT installation_log)

# Folders (relative to the prefix) that install rules write into. The log names those of them,
# and of the folders above them, that the install created; a file installed anywhere else
# stops the install with a message.
set_property(GLOBAL PROPERTY QUORVEL_INSTALL_FOLDERS ${QUORVEL_INSTALL_FOLDER} bin)
function(quorvel_install_folder)
  set_property(GLOBAL APPEND PROPERTY QUORVEL_INSTALL_FOLDERS ${ARGN})
endfunction()

# Installs a program into the installation folder. With COMMAND <name> it also puts down
# <prefix>/bin/<name>, a relative link to the program (so it survives DESTDIR and a moved prefix).
# COMPONENT <name> puts both into that install component (default: the unnamed one).
function(quorvel_install_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "COMMAND;COMPONENT" "")
  set(component "")
  if(arg_COMPONENT)
    set(component COMPONENT ${arg_COMPONENT})
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION ${QUORVEL_INSTALL_FOLDER} ${component})
  if(arg_COMMAND)
    install(CODE "set(QUORVEL_COMMAND_NAME \"${arg_COMMAND}\")
set(QUORVEL_COMMAND_TARGET \"../${QUORVEL_INSTALL_FOLDER}/$<TARGET_FILE_NAME:${target}>\")
include(\"${PROJECT_SOURCE_DIR}/packaging/install-command.cmake\")" ${component})
  endif()
endfunction()

# The first install step: notes which of those folders exist before this install.
install(CODE "set(QUORVEL_FOLDERS_FILE \"${CMAKE_BINARY_DIR}/quorvel-install-folders.txt\")
include(\"${CMAKE_CURRENT_LIST_DIR}/../packaging/install-begin.cmake\")")

# Called once at the very end of the top-level CMakeLists.txt: writes the folder list for the
# first step and adds the last step, which writes the installation log.
function(quorvel_install_finish)
  get_property(folders GLOBAL PROPERTY QUORVEL_INSTALL_FOLDERS)
  list(REMOVE_DUPLICATES folders)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/quorvel-install-folders.txt CONTENT "${folders}")
  install(CODE "include(\"${PROJECT_SOURCE_DIR}/packaging/install-log.cmake\")"
          COMPONENT ${QUORVEL_LOG_COMPONENT})
endfunction()
