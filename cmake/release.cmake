# What every release artefact shares: whether they are built (AHORA_PACKAGES), the folder they
# ship from, the reproducible archive writer, and SHA256SUMS over all of them.  A file that makes
# an artefact includes this and lists it with ahora_release_artefact().
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/require.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/reproducible.cmake)

set(AHORA_PACKAGES OFF CACHE STRING
    "Build the release packages: ON (a missing tool is an error), OFF, or AUTO (where tools are)")
set_property(CACHE AHORA_PACKAGES PROPERTY STRINGS AUTO ON OFF)
# The REQUIRED of ahora_require() for a tool that an artefact needs.
if(AHORA_PACKAGES STREQUAL "ON")
  set(AHORA_PACKAGES_REQUIRED ON)
else()
  set(AHORA_PACKAGES_REQUIRED OFF)
endif()

set(AHORA_RELEASE_DIR ${PROJECT_BINARY_DIR})
set(AHORA_SHA256SUMS ${AHORA_RELEASE_DIR}/SHA256SUMS)

# ahora_release_artefact(FILE [DEPENDS target...]): FILE ships and is listed in SHA256SUMS; the
# targets make it.  A file made outside the release folder (by a cross build, say) is copied in.
function(ahora_release_artefact file)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "DEPENDS")
  get_filename_component(folder ${file} DIRECTORY)
  if(NOT folder STREQUAL AHORA_RELEASE_DIR)
    get_filename_component(name ${file} NAME)
    add_custom_command(OUTPUT ${AHORA_RELEASE_DIR}/${name}
                       COMMAND ${CMAKE_COMMAND} -E copy ${file} ${AHORA_RELEASE_DIR}/${name}
                       DEPENDS ${file} ${arg_DEPENDS} VERBATIM)
    add_custom_target(ahora_release_${name} ALL DEPENDS ${AHORA_RELEASE_DIR}/${name})
    set(file ${AHORA_RELEASE_DIR}/${name})
    set(arg_DEPENDS ahora_release_${name})
  endif()
  set_property(GLOBAL APPEND PROPERTY AHORA_RELEASE_ARTEFACTS ${file})
  set_property(GLOBAL APPEND PROPERTY AHORA_RELEASE_TARGETS ${arg_DEPENDS})
endfunction()

# A reproducible zip or .tar.gz, where the packages are built: COMMAND ${AHORA_ARCHIVE_COMMAND}
# ARCHIVE EPOCH FILE..., DEPENDS ${AHORA_ARCHIVE_DEPENDS} (see packaging/make_archive.py).
set(AHORA_ARCHIVE_COMMAND "")
if(NOT AHORA_PACKAGES STREQUAL "OFF")
  find_package(Python3 QUIET COMPONENTS Interpreter)
  ahora_require("${Python3_Interpreter_FOUND}" python3 "the release packages"
                REQUIRED ${AHORA_PACKAGES_REQUIRED})
  if(Python3_Interpreter_FOUND)
    set(AHORA_ARCHIVE_COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/packaging/make_archive.py)
    set(AHORA_ARCHIVE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/make_archive.py
        ${AHORA_SOURCE_DATE_FILE})
  endif()
endif()

# SHA256SUMS once every file of the tree has listed its artefacts.
function(ahora_checksums_rule)
  get_property(files GLOBAL PROPERTY AHORA_RELEASE_ARTEFACTS)
  get_property(targets GLOBAL PROPERTY AHORA_RELEASE_TARGETS)
  if(files)
    add_custom_command(
      OUTPUT ${AHORA_SHA256SUMS}
      COMMAND ${CMAKE_COMMAND} -DSUMS=${AHORA_SHA256SUMS} "-DFILES=${files}"
              -P ${PROJECT_SOURCE_DIR}/packaging/checksums.cmake
      DEPENDS ${files} ${targets} ${PROJECT_SOURCE_DIR}/packaging/checksums.cmake
      COMMENT "Writing SHA256SUMS"
      VERBATIM)
    add_custom_target(ahora_checksums ALL DEPENDS ${AHORA_SHA256SUMS})
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL ahora_checksums_rule)
