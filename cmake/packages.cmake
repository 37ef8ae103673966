# Release artefacts, all in the build folder: a Debian package of the host program, a zip for DOS
# and Windows users, and SHA256SUMS over every artefact.  Other files add their own artefacts to
# the list with ahora_release_artefact(); the version is the project's, the time the source date.

set(AHORA_PACKAGES AUTO CACHE STRING
    "Build the release packages: ON (a missing tool is an error), OFF, or AUTO (where tools are)")
set_property(CACHE AHORA_PACKAGES PROPERTY STRINGS AUTO ON OFF)
set(AHORA_CONTACT "The ahora developers <ahora@invalid>" CACHE STRING
    "The maintainer of the packages, as 'Name <address>'")
set(AHORA_DEB_ARCH "" CACHE STRING
    "The Debian architecture of the package; empty: the one that the toolchain targets")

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

# The tools that the packages need; which are missing decides what is left out, or fails.
set(AHORA_PACKAGES_MISSING "")
if(NOT AHORA_PACKAGES STREQUAL "OFF")
  find_package(Python3 COMPONENTS Interpreter)
  if(NOT Python3_Interpreter_FOUND)
    list(APPEND AHORA_PACKAGES_MISSING python3)
  endif()
  # A reproducible zip, .tar.gz or .tar.xz: COMMAND ${AHORA_ARCHIVE_COMMAND} ARCHIVE EPOCH FILE...,
  # DEPENDS ${AHORA_ARCHIVE_DEPENDS} (see packaging/make_archive.py).
  set(AHORA_ARCHIVE_COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/packaging/make_archive.py)
  set(AHORA_ARCHIVE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/make_archive.py
      ${AHORA_SOURCE_DATE_FILE})
  foreach(tool dpkg-deb dpkg-shlibdeps dpkg-gencontrol gzip)
    string(TOUPPER AHORA_${tool} var)
    string(REPLACE "-" "_" var ${var})
    find_program(${var} ${tool})
    if(NOT ${var})
      list(APPEND AHORA_PACKAGES_MISSING ${tool})
    endif()
  endforeach()
  if(NOT CMAKE_STRIP)
    list(APPEND AHORA_PACKAGES_MISSING strip)
  endif()

  # The Debian architecture: the one whose multiarch folder the toolchain links from, so that a
  # cross build (arm64, armhf) names its own; dpkg's own for a toolchain that does not say.
  set(AHORA_DEB_ARCHITECTURE ${AHORA_DEB_ARCH})
  find_program(AHORA_DPKG_ARCHITECTURE dpkg-architecture)
  find_program(AHORA_DPKG dpkg)
  if(NOT AHORA_DEB_ARCHITECTURE AND CMAKE_LIBRARY_ARCHITECTURE AND AHORA_DPKG_ARCHITECTURE)
    execute_process(COMMAND ${AHORA_DPKG_ARCHITECTURE} -t ${CMAKE_LIBRARY_ARCHITECTURE}
                            -qDEB_HOST_ARCH
                    OUTPUT_VARIABLE AHORA_DEB_ARCHITECTURE
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  elseif(NOT AHORA_DEB_ARCHITECTURE AND NOT CMAKE_CROSSCOMPILING AND AHORA_DPKG)
    execute_process(COMMAND ${AHORA_DPKG} --print-architecture
                    OUTPUT_VARIABLE AHORA_DEB_ARCHITECTURE
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(NOT AHORA_DEB_ARCHITECTURE)
    list(APPEND AHORA_PACKAGES_MISSING "the Debian architecture (AHORA_DEB_ARCH)")
  elseif(CMAKE_CROSSCOMPILING AND AHORA_DPKG_ARCHITECTURE)
    # dpkg-shlibdeps reads a foreign program with that architecture's objdump, by this name.
    execute_process(COMMAND ${AHORA_DPKG_ARCHITECTURE} -a${AHORA_DEB_ARCHITECTURE}
                            -qDEB_HOST_GNU_TYPE
                    OUTPUT_VARIABLE gnu_type OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    find_program(AHORA_CROSS_OBJDUMP ${gnu_type}-objdump)
    if(NOT AHORA_CROSS_OBJDUMP)
      list(APPEND AHORA_PACKAGES_MISSING ${gnu_type}-objdump)
    endif()
  endif()

  if(AHORA_PACKAGES_MISSING AND (AHORA_PACKAGES STREQUAL "ON" OR AHORA_REQUIRE_ALL_TESTS))
    list(JOIN AHORA_PACKAGES_MISSING ", " missing)
    message(FATAL_ERROR "The release packages need ${missing}")
  elseif(AHORA_PACKAGES_MISSING)
    list(JOIN AHORA_PACKAGES_MISSING ", " missing)
    message(STATUS "No release packages: ${missing} not found")
  endif()
endif()

install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(NOT AHORA_PACKAGES STREQUAL "OFF" AND NOT AHORA_PACKAGES_MISSING)
  set(AHORA_DEB ${AHORA_RELEASE_DIR}/ahora_${PROJECT_VERSION}_${AHORA_DEB_ARCHITECTURE}.deb)
  configure_file(packaging/control.in debian-control @ONLY)
  set(deb_inputs ${PROJECT_SOURCE_DIR}/NEWS ${PROJECT_SOURCE_DIR}/packaging/copyright
      ${PROJECT_BINARY_DIR}/man/ahora.1 ${CMAKE_CURRENT_BINARY_DIR}/debian-control)
  add_custom_command(
    OUTPUT ${AHORA_DEB}
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/packaging/make_deb.py
            --out ${AHORA_DEB} --work ${CMAKE_CURRENT_BINARY_DIR}/deb
            --arch ${AHORA_DEB_ARCHITECTURE}
            --version ${PROJECT_VERSION} --contact ${AHORA_CONTACT}
            --epoch ${AHORA_SOURCE_DATE_EPOCH} --control ${CMAKE_CURRENT_BINARY_DIR}/debian-control
            --news ${PROJECT_SOURCE_DIR}/NEWS --copyright ${PROJECT_SOURCE_DIR}/packaging/copyright
            --program $<TARGET_FILE:ahora> --manual ${PROJECT_BINARY_DIR}/man/ahora.1
            --strip ${CMAKE_STRIP} --gzip ${AHORA_GZIP}
    DEPENDS ahora ${deb_inputs} ${PROJECT_SOURCE_DIR}/packaging/make_deb.py
            ${AHORA_SOURCE_DATE_FILE}
    COMMENT "Building the Debian package ahora_${PROJECT_VERSION}_${AHORA_DEB_ARCHITECTURE}.deb"
    VERBATIM)
  add_custom_target(ahora_deb ALL DEPENDS ${AHORA_DEB})
  ahora_release_artefact(${AHORA_DEB} DEPENDS ahora_deb)
endif()

if(AHORA_DOS_TARGET AND AHORA_WINDOWS_TARGET AND Python3_Interpreter_FOUND
   AND NOT AHORA_PACKAGES STREQUAL "OFF")
  set(AHORA_ZIP ${AHORA_RELEASE_DIR}/ahora-${PROJECT_VERSION}-dos-windows.zip)
  add_custom_command(
    OUTPUT ${AHORA_ZIP}
    COMMAND ${AHORA_ARCHIVE_COMMAND} ${AHORA_ZIP} ${AHORA_SOURCE_DATE_EPOCH} ${AHORA_COM}
            ${AHORA_EXE} ${AHORA_DOS_TXT} ${AHORA_LICENSE_TXT}
    DEPENDS ${AHORA_COM} ${AHORA_EXE} ahora_windows ${AHORA_DOS_TXT} ${AHORA_LICENSE_TXT}
            ahora_dos_texts ${AHORA_ARCHIVE_DEPENDS}
    COMMENT "Packing AHORA.COM, ahora.exe, the manual and the licence into a zip"
    VERBATIM)
  add_custom_target(ahora_zip ALL DEPENDS ${AHORA_ZIP})
  ahora_release_artefact(${AHORA_ZIP} DEPENDS ahora_zip)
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
cmake_language(DEFER CALL ahora_checksums_rule)
