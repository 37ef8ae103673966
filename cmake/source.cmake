# The source release ahora-<version>.tar.gz: the tree's files, as SOURCES.ZIP takes them
# (packaging/make_source_archive.py), under one folder ahora-<version>/.  The host's build makes
# it; a cross build makes only its own program's package.
include_guard(GLOBAL)
if(WIN32 OR CMAKE_CROSSCOMPILING)
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/release.cmake)

if(AHORA_ARCHIVE_COMMAND)
  set(source_top ahora-${PROJECT_VERSION})
  set(AHORA_SOURCE_TARBALL ${AHORA_RELEASE_DIR}/${source_top}.tar.gz)
  # Packed again on every build and rewritten only when it changes: no list of dependencies
  # could name a file that is added later.
  add_custom_target(ahora_source_tarball ALL
    COMMAND ${Python3_EXECUTABLE} -B ${PROJECT_SOURCE_DIR}/packaging/make_source_archive.py
            ${PROJECT_SOURCE_DIR} ${AHORA_SOURCE_TARBALL} ${AHORA_SOURCE_DATE_EPOCH} ${source_top}
    BYPRODUCTS ${AHORA_SOURCE_TARBALL}
    COMMENT "Packing the source tree into ${source_top}.tar.gz"
    VERBATIM)
  ahora_release_artefact(${AHORA_SOURCE_TARBALL} DEPENDS ahora_source_tarball)
endif()
