# Packs files into OUT, a gzipped tar with the top folder TOP, the same bytes from the same files:
# entries sorted by name, owner and group 0, every mtime EPOCH, fixed modes, no name or time in
# the gzip header.  FILES is a list of source=name=mode (mode 755 or 644).
# usage: cmake -DOUT=... -DTOP=... -DEPOCH=... -DFILES=... -DTAR=... -DGZIP=... -P tarball.cmake

set(stage ${OUT}.stage)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage}/${TOP})
set(readable OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(runnable ${readable} OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
file(CHMOD ${stage}/${TOP} PERMISSIONS ${runnable})
foreach(item ${FILES})
  string(REPLACE "=" ";" fields ${item})
  list(GET fields 0 source)
  list(GET fields 1 name)
  list(GET fields 2 mode)
  file(COPY_FILE ${source} ${stage}/${TOP}/${name})
  if(mode STREQUAL "755")
    file(CHMOD ${stage}/${TOP}/${name} PERMISSIONS ${runnable})
  else()
    file(CHMOD ${stage}/${TOP}/${name} PERMISSIONS ${readable})
  endif()
endforeach()

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C
          ${TAR} --sort=name --owner=0 --group=0 --numeric-owner --mtime=@${EPOCH} --format=ustar
          -C ${stage} -cf - ${TOP}
  COMMAND ${GZIP} -9 -n
  OUTPUT_FILE ${OUT}.new
  RESULTS_VARIABLE results)
if(NOT results STREQUAL "0;0")
  message(FATAL_ERROR "packing ${OUT} failed: ${results}")
endif()
file(RENAME ${OUT}.new ${OUT})
file(REMOVE_RECURSE ${stage})
