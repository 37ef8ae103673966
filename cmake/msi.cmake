# The Windows installers: ahora-<version>-x64.msi with the 64-bit ahora.exe and
# ahora-<version>-x86.msi with the 32-bit one, each with the texts of the zip, into
# Program Files\ahora and onto the system PATH (packaging/make_msi.py).  The host's build makes
# them, where the packages are built.
include_guard(GLOBAL)
if(WIN32 OR CMAKE_CROSSCOMPILING)
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/release.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/packages.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/contact.cmake)

# Each installer's processor, as Windows Installer names it, and its program.
set(AHORA_MSI_ARCH_x86_64 x64)
set(AHORA_MSI_ARCH_i686 x86)
set(AHORA_MSI_PYTHON /usr/bin/python3 CACHE FILEPATH
    "A Python that imports libmsi through gi (python3-gi, gir1.2-libmsi-1.0)")

set(AHORA_MSIS "")
set(msi_tools OFF)
if(AHORA_WINDOWS_TARGETS AND AHORA_DOS_TEXTS AND NOT AHORA_PACKAGES STREQUAL "OFF")
  find_program(AHORA_WIXL wixl)
  execute_process(
    COMMAND ${AHORA_MSI_PYTHON} -c
            "import gi; gi.require_version('Libmsi', '1.0'); from gi.repository import Libmsi"
    RESULT_VARIABLE libmsi_missing OUTPUT_QUIET ERROR_QUIET)
  set(msi_missing "")
  if(NOT AHORA_WIXL)
    list(APPEND msi_missing "wixl (wixl)")
  endif()
  if(NOT libmsi_missing EQUAL 0)
    list(APPEND msi_missing "libmsi for ${AHORA_MSI_PYTHON} (python3-gi, gir1.2-libmsi-1.0)")
  endif()
  if(NOT msi_missing)
    set(msi_tools ON)
  endif()
  list(JOIN msi_missing ", " missing)
  ahora_require(${msi_tools} "${missing}" "the Windows installers"
                REQUIRED ${AHORA_PACKAGES_REQUIRED})
endif()

# AHORA_MSI_COMMAND: make_msi.py's command but for --out, --arch, --version, --work and its files,
# which the tests run again for an installer of another version.
set(AHORA_MSI_COMMAND "")
if(msi_tools)
  set(AHORA_MSI_COMMAND ${AHORA_MSI_PYTHON} -B ${PROJECT_SOURCE_DIR}/packaging/make_msi.py
      --contact ${AHORA_CONTACT} --site ${AHORA_PRIMARY_SITE} --epoch ${AHORA_SOURCE_DATE_EPOCH}
      --wixl ${AHORA_WIXL})
  foreach(processor IN LISTS AHORA_WINDOWS_TARGETS)
    set(arch ${AHORA_MSI_ARCH_${processor}})
    set(msi ${AHORA_RELEASE_DIR}/ahora-${PROJECT_VERSION}-${arch}.msi)
    set(AHORA_MSI_${processor} ${msi})
    add_custom_command(
      OUTPUT ${msi}
      COMMAND ${AHORA_MSI_COMMAND} --out ${msi} --arch ${arch} --version ${PROJECT_VERSION}
              --work ${CMAKE_CURRENT_BINARY_DIR}/msi-${arch} --program ${AHORA_EXE_${processor}}
              ${AHORA_DOS_TEXTS}
      DEPENDS ${AHORA_EXE_${processor}} ahora_windows_${processor} ${AHORA_DOS_TEXTS}
              ahora_dos_texts ${PROJECT_SOURCE_DIR}/packaging/make_msi.py ${AHORA_SOURCE_DATE_FILE}
      COMMENT "Building the Windows installer ahora-${PROJECT_VERSION}-${arch}.msi"
      VERBATIM)
    add_custom_target(ahora_msi_${arch} ALL DEPENDS ${msi})
    ahora_release_artefact(${msi} DEPENDS ahora_msi_${arch})
    list(APPEND AHORA_MSIS ${msi})
  endforeach()
endif()
