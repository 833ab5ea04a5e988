# The installed layout. Programs go into the installation folder <prefix>/lib/quorvel-lite,
# beside the platform uninstaller and the installation log ST6UNST.LOG. The install writes the
# log last, from everything it installed (packaging/install-log.cmake), so a program added
# later needs only its quorvel_install_program() line.
set(QUORVEL_INSTALL_FOLDER lib/quorvel-lite)
# The install steps (packaging/install-*.cmake), found from this file.
get_filename_component(QUORVEL_INSTALL_STEPS "${CMAKE_CURRENT_LIST_DIR}/../packaging" ABSOLUTE)

# Folders the install creates are 0755 whatever the umask (files and programs get 0644 and 0755
# from the install rules themselves; the files written by the install steps set their own).
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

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
# <prefix>/bin/<name>, a link to the program by its absolute path under the prefix (so it works
# also when <prefix>/bin is itself a link elsewhere; a staged DESTDIR never enters it). Every
# program named here must be built before an install begins: the first step checks them all
# before anything is copied. COMPONENT <name> puts both into that install component (default:
# the unnamed one).
set_property(GLOBAL PROPERTY QUORVEL_INSTALL_PROGRAMS "")
function(quorvel_install_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "COMMAND;COMPONENT" "")
  set(component "")
  if(arg_COMPONENT)
    set(component COMPONENT ${arg_COMPONENT})
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION ${QUORVEL_INSTALL_FOLDER} ${component})
  set_property(GLOBAL APPEND PROPERTY QUORVEL_INSTALL_PROGRAMS ${target})
  if(arg_COMMAND)
    install(CODE "set(QUORVEL_COMMAND_NAME \"${arg_COMMAND}\")
set(QUORVEL_COMMAND_PROGRAM \"$<TARGET_FILE_NAME:${target}>\")
include(\"${QUORVEL_INSTALL_STEPS}/install-command.cmake\")" ${component})
  endif()
endfunction()

# The first install step: notes which of those folders exist before this install.
install(CODE "set(QUORVEL_FOLDERS_FILE \"${CMAKE_BINARY_DIR}/quorvel-install-folders.txt\")
set(QUORVEL_PROGRAMS_FILE \"${CMAKE_BINARY_DIR}/quorvel-install-programs.txt\")
include(\"${QUORVEL_INSTALL_STEPS}/install-begin.cmake\")")

# Called once at the very end of the top-level CMakeLists.txt: writes the folder list and the
# list of programs for the first step, adds the last step, which writes the installation log,
# and the target quorvel-programs, which builds every program an install needs.
function(quorvel_install_finish)
  get_property(folders GLOBAL PROPERTY QUORVEL_INSTALL_FOLDERS)
  list(REMOVE_DUPLICATES folders)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/quorvel-install-folders.txt CONTENT "${folders}")
  get_property(programs GLOBAL PROPERTY QUORVEL_INSTALL_PROGRAMS)
  set(files "")
  foreach(program IN LISTS programs)
    string(APPEND files "${program}\t$<TARGET_FILE:${program}>\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/quorvel-install-programs.txt CONTENT "${files}")
  add_custom_target(quorvel-programs)
  if(programs)
    add_dependencies(quorvel-programs ${programs})
  endif()
  install(CODE "include(\"${QUORVEL_INSTALL_STEPS}/install-log.cmake\")"
          COMPONENT ${QUORVEL_LOG_COMPONENT})
endfunction()
