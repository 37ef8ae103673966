# The Debian package of this build's program (a cross build makes its own), built by debhelper,
# and, on the host, the zip of the DOS and Windows programs for their users: AHORA.COM, the
# 64-bit ahora.exe and the 32-bit one as ahora32.exe.
include_guard(GLOBAL)
if(WIN32)
  return()
endif()
include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/release.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/dos.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/windows.cmake)

set(AHORA_CONTACT "The ahora developers <ahora@invalid>" CACHE STRING
    "The maintainer of the packages, as 'Name <address>'")
set(AHORA_DEB_ARCH "" CACHE STRING
    "The Debian architecture of the package; empty: the one that the toolchain targets")
set(AHORA_DEB_LIBRARY_DIR "" CACHE STRING
    "Folders (a:b) of the C library that the package's Depends comes from; empty: dpkg's libc6")

# The tools that the package needs; without one, it is left out or (AHORA_PACKAGES=ON) an error.
set(deb_tools OFF)
if(NOT AHORA_PACKAGES STREQUAL "OFF")
  set(deb_missing "")
  if(NOT AHORA_ARCHIVE_COMMAND)
    list(APPEND deb_missing python3)
  endif()
  # dpkg-dev's tools, and debhelper's (dh_strip stands for all of them).
  foreach(tool dpkg-deb dpkg-shlibdeps dpkg-gencontrol dpkg-architecture dh_strip)
    string(MAKE_C_IDENTIFIER "AHORA_${tool}" var)
    string(TOUPPER ${var} var)
    find_program(${var} ${tool})
    if(NOT ${var})
      list(APPEND deb_missing ${tool})
    endif()
  endforeach()

  # The Debian architecture: the one whose multiarch folder the toolchain links from, so that a
  # cross build (arm64, armhf) names its own; dpkg's own for a toolchain that does not say.
  # dpkg-architecture is forced (-f) past the DEB_* variables of a package build around it.
  set(AHORA_DEB_ARCHITECTURE ${AHORA_DEB_ARCH})
  if(NOT AHORA_DEB_ARCHITECTURE AND CMAKE_LIBRARY_ARCHITECTURE AND AHORA_DPKG_ARCHITECTURE)
    execute_process(COMMAND ${AHORA_DPKG_ARCHITECTURE} -f -t ${CMAKE_LIBRARY_ARCHITECTURE}
                            -qDEB_HOST_ARCH
                    OUTPUT_VARIABLE AHORA_DEB_ARCHITECTURE
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  elseif(NOT AHORA_DEB_ARCHITECTURE AND NOT CMAKE_CROSSCOMPILING AND AHORA_DPKG_DEB)
    execute_process(COMMAND dpkg --print-architecture
                    OUTPUT_VARIABLE AHORA_DEB_ARCHITECTURE
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(NOT AHORA_DEB_ARCHITECTURE)
    list(APPEND deb_missing "the Debian architecture (AHORA_DEB_ARCH)")
  elseif(CMAKE_CROSSCOMPILING AND AHORA_DPKG_ARCHITECTURE)
    # dh_strip and dpkg-shlibdeps read a foreign program with that architecture's binutils.
    execute_process(COMMAND ${AHORA_DPKG_ARCHITECTURE} -f -a${AHORA_DEB_ARCHITECTURE}
                            -qDEB_HOST_GNU_TYPE
                    OUTPUT_VARIABLE gnu_type OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    foreach(tool ${gnu_type}-objdump ${gnu_type}-strip)
      string(MAKE_C_IDENTIFIER "AHORA_CROSS_${tool}" var)
      find_program(${var} ${tool})
      if(NOT ${var})
        list(APPEND deb_missing ${tool})
      endif()
    endforeach()
  endif()
  if(NOT deb_missing)
    set(deb_tools ON)
  endif()
  list(JOIN deb_missing ", " missing)
  ahora_require(${deb_tools} "${missing}" "the Debian package" REQUIRED ${AHORA_PACKAGES_REQUIRED})
endif()

install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(deb_tools)
  set(AHORA_DEB ${AHORA_RELEASE_DIR}/ahora_${PROJECT_VERSION}_${AHORA_DEB_ARCHITECTURE}.deb)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/control.in debian-control @ONLY)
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
            --library-dir=${AHORA_DEB_LIBRARY_DIR}
    DEPENDS ahora ${deb_inputs} ${PROJECT_SOURCE_DIR}/packaging/make_deb.py
            ${AHORA_SOURCE_DATE_FILE}
    COMMENT "Building the Debian package ahora_${PROJECT_VERSION}_${AHORA_DEB_ARCHITECTURE}.deb"
    VERBATIM)
  add_custom_target(ahora_deb ALL DEPENDS ${AHORA_DEB})
  ahora_release_artefact(${AHORA_DEB} DEPENDS ahora_deb)
endif()

if(AHORA_DOS_TARGET AND AHORA_WINDOWS_TARGET AND AHORA_ARCHIVE_COMMAND)
  set(AHORA_ZIP ${AHORA_RELEASE_DIR}/ahora-${PROJECT_VERSION}-dos-windows.zip)
  add_custom_command(
    OUTPUT ${AHORA_ZIP}
    COMMAND ${AHORA_ARCHIVE_COMMAND} ${AHORA_ZIP} ${AHORA_SOURCE_DATE_EPOCH} ${AHORA_COM}
            ${AHORA_EXE_x86_64} ahora32.exe=${AHORA_EXE_i686} ${AHORA_DOS_TEXTS}
    DEPENDS ${AHORA_COM} ${AHORA_EXE_x86_64} ${AHORA_EXE_i686} ahora_windows_x86_64
            ahora_windows_i686 ${AHORA_DOS_TEXTS} ahora_dos_texts
            ${AHORA_ARCHIVE_DEPENDS}
    COMMENT "Packing AHORA.COM, ahora.exe, ahora32.exe, the manual and the licence into a zip"
    VERBATIM)
  add_custom_target(ahora_zip ALL DEPENDS ${AHORA_ZIP})
  ahora_release_artefact(${AHORA_ZIP} DEPENDS ahora_zip)
endif()
