# quorvel_write_whole(PATH TEXT): writes TEXT to PATH (under DESTDIR) whole and with the mode
# 0644 whatever the umask. The text goes first into a folder that only the installing user can
# enter (made 0700 from its creation on), gets its mode there, and is then renamed into place:
# no one else can open it for writing on the way, and a reader sees the old file or the new one.
function(quorvel_write_whole path text)
  get_filename_component(folder "${path}" DIRECTORY)
  get_filename_component(name "${path}" NAME)
  # file(INSTALL) puts DESTDIR in front of its destination itself; the other calls are given it.
  set(private "$ENV{DESTDIR}${folder}/.${name}.writing")
  file(REMOVE_RECURSE "${private}")
  if(NOT IS_DIRECTORY "$ENV{DESTDIR}${folder}")
    file(INSTALL DESTINATION "${folder}" TYPE DIRECTORY FILES ""
         DIR_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
  # Made by one mkdir that fails on anything already there (a folder or a link someone put in
  # its place after the removal above), so the text is never written through another's folder.
  execute_process(COMMAND mkdir -m 0700 -- "${private}" RESULT_VARIABLE made ERROR_VARIABLE why)
  if(NOT made EQUAL 0)
    string(STRIP "${why}" why)
    message(FATAL_ERROR "Cannot write ${path}: the private folder ${private} for it could not be made (${why}).")
  endif()
  file(WRITE "${private}/${name}" "${text}")
  file(CHMOD "${private}/${name}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  file(RENAME "${private}/${name}" "$ENV{DESTDIR}${path}")
  file(REMOVE_RECURSE "${private}")
endfunction()
