# What a DOS user installs: the FreeDOS package AHORA.ZIP (APPINFO\AHORA.LSM, BIN\AHORA.COM,
# the texts in DOC\AHORA\ and SOURCE\AHORA\SOURCES.ZIP, every name 8.3), and the floppy images
# AHORA144.IMA (1.44 MB) and AHORA360.IMA (360 KB) made with mtools.  They need AHORA.COM and its
# texts (cmake/dos.cmake) and the release list (cmake/release.cmake).
include_guard(GLOBAL)
if(WIN32)
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/release.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/dos.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/contact.cmake)

set(AHORA_FREEDOS_TARGET OFF)
set(AHORA_FLOPPY_TARGET OFF)
if(AHORA_DOS_TARGET AND NOT AHORA_PACKAGES STREQUAL "OFF")
  # The archive writer of release.cmake (Python) makes the package; mtools makes the images.
  if(AHORA_ARCHIVE_COMMAND)
    set(AHORA_FREEDOS_TARGET ON)
  endif()
  find_program(AHORA_MFORMAT mformat)
  find_program(AHORA_MCOPY mcopy)
  if(AHORA_MFORMAT AND AHORA_MCOPY)
    set(AHORA_FLOPPY_TARGET ON)
  endif()
  ahora_require(${AHORA_FLOPPY_TARGET} "mtools (mformat, mcopy)" "the floppy images"
                REQUIRED ${AHORA_PACKAGES_REQUIRED})
endif()

if(AHORA_FREEDOS_TARGET)
  set(freedos_dir ${CMAKE_CURRENT_BINARY_DIR}/freedos)
  # The package's entry in the FreeDOS software list, dated by the source date (UTC).
  set(outer_epoch "$ENV{SOURCE_DATE_EPOCH}")
  set(ENV{SOURCE_DATE_EPOCH} ${AHORA_SOURCE_DATE_EPOCH})
  string(TIMESTAMP AHORA_ENTERED_DATE "%Y-%m-%d" UTC)
  set(ENV{SOURCE_DATE_EPOCH} "${outer_epoch}")
  set(AHORA_LSM ${freedos_dir}/AHORA.LSM)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/AHORA.LSM.in ${AHORA_LSM} @ONLY NEWLINE_STYLE CRLF)

  # The sources as git tracks them, zipped again on every build and rewritten only when they
  # change: no list of dependencies could name a file that is added later.
  set(AHORA_SOURCES_ZIP ${freedos_dir}/SOURCES.ZIP)
  add_custom_target(ahora_freedos_sources ALL
    COMMAND ${Python3_EXECUTABLE} -B ${PROJECT_SOURCE_DIR}/packaging/make_source_archive.py
            ${PROJECT_SOURCE_DIR} ${AHORA_SOURCES_ZIP} ${AHORA_SOURCE_DATE_EPOCH}
    BYPRODUCTS ${AHORA_SOURCES_ZIP}
    COMMENT "Zipping the source tree for the FreeDOS package"
    VERBATIM)

  set(AHORA_FREEDOS_ZIP ${AHORA_RELEASE_DIR}/AHORA.ZIP)
  # The texts in DOC\AHORA\, by their own names.
  set(freedos_texts "")
  foreach(text IN LISTS AHORA_DOS_TEXTS)
    get_filename_component(name ${text} NAME)
    list(APPEND freedos_texts DOC/AHORA/${name}=${text})
  endforeach()
  add_custom_command(
    OUTPUT ${AHORA_FREEDOS_ZIP}
    COMMAND ${AHORA_ARCHIVE_COMMAND} ${AHORA_FREEDOS_ZIP} ${AHORA_SOURCE_DATE_EPOCH}
            APPINFO/AHORA.LSM=${AHORA_LSM} BIN/AHORA.COM=${AHORA_COM} ${freedos_texts}
            SOURCE/AHORA/SOURCES.ZIP=${AHORA_SOURCES_ZIP}
    DEPENDS ${AHORA_LSM} ${AHORA_COM} ahora_dos ${AHORA_DOS_TEXTS} ahora_dos_texts
            ${AHORA_SOURCES_ZIP} ahora_freedos_sources ${AHORA_ARCHIVE_DEPENDS}
    COMMENT "Packing the FreeDOS package AHORA.ZIP"
    VERBATIM)
  add_custom_target(ahora_freedos ALL DEPENDS ${AHORA_FREEDOS_ZIP})
  ahora_release_artefact(${AHORA_FREEDOS_ZIP} DEPENDS ahora_freedos)
endif()

if(AHORA_FLOPPY_TARGET)
  # FAT12, labelled AHORA.  mtools would take a random serial number, the time of day for each
  # file, and the local zone for FAT's local times: the serial is the source date's, every time
  # the source date in UTC, and no user's mtools settings count.
  math(EXPR serial "${AHORA_SOURCE_DATE_EPOCH} % 4294967296" OUTPUT_FORMAT HEXADECIMAL)
  string(REGEX REPLACE "^0x" "00000000" serial ${serial})
  string(REGEX MATCH "........$" serial ${serial})
  set(mtools ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${AHORA_SOURCE_DATE_EPOCH} TZ=UTC0
      MTOOLSRC=/dev/null)
  set(floppy_files ${AHORA_COM} ${AHORA_DOS_TEXTS})
  foreach(format IN ITEMS 144:1440 360:360)
    string(REPLACE ":" ";" format ${format})
    list(GET format 0 name)
    list(GET format 1 kilobytes)
    set(image ${AHORA_RELEASE_DIR}/AHORA${name}.IMA)
    add_custom_command(
      OUTPUT ${image}
      COMMAND ${CMAKE_COMMAND} -E rm -f ${image}.new
      COMMAND ${mtools} ${AHORA_MFORMAT} -i ${image}.new -C -f ${kilobytes} -v AHORA -N ${serial} ::
      COMMAND ${mtools} ${AHORA_MCOPY} -i ${image}.new ${floppy_files} ::
      COMMAND ${CMAKE_COMMAND} -E rename ${image}.new ${image}
      DEPENDS ${floppy_files} ahora_dos ahora_dos_texts ${AHORA_SOURCE_DATE_FILE}
      COMMENT "Making the floppy image AHORA${name}.IMA"
      VERBATIM)
    add_custom_target(ahora_floppy_${name} ALL DEPENDS ${image})
    ahora_release_artefact(${image} DEPENDS ahora_floppy_${name})
    list(APPEND AHORA_FLOPPY_IMAGES ${image})
  endforeach()
endif()
