# quorvel_write_whole(PATH TEXT): writes TEXT to PATH (under DESTDIR) whole and with the mode
# 0644 whatever the umask. The text goes first into a folder that only the installing user can
# enter (made 0700 from its creation on), gets its mode there, and is then renamed into place:
# no one else can open it for writing on the way, and a reader sees the old file or the new one.
function(quorvel_write_whole path text)
  get_filename_component(folder "${path}" DIRECTORY)
  get_filename_component(name "${path}" NAME)
  # file(INSTALL) puts DESTDIR in front of its destination itself; the other calls are given it.
  file(REMOVE_RECURSE "$ENV{DESTDIR}${folder}/.${name}.writing")
  file(INSTALL DESTINATION "${folder}/.${name}.writing" TYPE DIRECTORY FILES ""
       DIR_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set(private "$ENV{DESTDIR}${folder}/.${name}.writing")
  file(WRITE "${private}/${name}" "${text}")
  file(CHMOD "${private}/${name}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  file(RENAME "${private}/${name}" "$ENV{DESTDIR}${path}")
  file(REMOVE_RECURSE "${private}")
endfunction()
