# The .rpm of the host program for x86-64, made from the source release by rpmbuild with
# packaging/ahora.spec, as a distribution builds it (rpm's flags, its strip, its requirements
# worked out from the program), and reproducible: every time the source date, a fixed build host.
# The host's build makes it, on x86-64, where the packages are built; rpmbuild is Debian's rpm.
include_guard(GLOBAL)
if(WIN32 OR CMAKE_CROSSCOMPILING OR NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/release.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/source.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/packages.cmake)

set(AHORA_RPM "")
# rpmbuild, and find-debuginfo (debugedit) with eu-strip (elfutils), which strip the program.
set(rpm_tools OFF)
if(AHORA_SOURCE_TARBALL)
  set(rpm_missing "")
  foreach(tool IN ITEMS rpmbuild find-debuginfo eu-strip)
    string(MAKE_C_IDENTIFIER "AHORA_${tool}" var)
    string(TOUPPER ${var} var)
    find_program(${var} ${tool})
    if(NOT ${var})
      list(APPEND rpm_missing ${tool})
    endif()
  endforeach()
  if(NOT rpm_missing)
    set(rpm_tools ON)
  endif()
  list(JOIN rpm_missing ", " missing)
  ahora_require(${rpm_tools} "${missing} (rpm, debugedit, elfutils)" "the .rpm"
                REQUIRED ${AHORA_PACKAGES_REQUIRED})
endif()
if(rpm_tools)
  file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/ahora.spec spec_version REGEX "^Version:")
  if(NOT spec_version MATCHES "^Version: +${PROJECT_VERSION}$")
    message(FATAL_ERROR "packaging/ahora.spec: its Version is not ${PROJECT_VERSION}")
  endif()
  set(rpm_name ahora-${PROJECT_VERSION}-1.x86_64.rpm)
  set(AHORA_RPM ${AHORA_RELEASE_DIR}/${rpm_name})
  set(rpm_top ${CMAKE_CURRENT_BINARY_DIR}/rpm)
  get_filename_component(tarball_dir ${AHORA_SOURCE_TARBALL} DIRECTORY)
  # No flags of the host's build, no ~/.rpmmacros of the user's: the flags of Debian's rpm, with the
  # unpacked tree's path (the shell's at %build) mapped away, which the program's build ID and
  # the checksum of its debug file would otherwise carry; so no debug source package, which
  # would find no path to list.
  set(rpm_environment ${CMAKE_COMMAND} -E env --unset=CFLAGS --unset=CXXFLAGS --unset=CPPFLAGS
      --unset=LDFLAGS --unset=MAKEFLAGS HOME=${rpm_top}
      SOURCE_DATE_EPOCH=${AHORA_SOURCE_DATE_EPOCH})
  add_custom_command(
    OUTPUT ${AHORA_RPM}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${rpm_top}
    COMMAND ${rpm_environment} ${AHORA_RPMBUILD} -bb --quiet --nodeps --without check
            --load ${PROJECT_SOURCE_DIR}/packaging/rpm-macros
            --define "_topdir ${rpm_top}" --define "_sourcedir ${tarball_dir}"
            --define "_rpmdir ${rpm_top}/RPMS" --define "_smp_mflags -j4"
            --define "optflags -O2 -g -ffile-prefix-map=\${PWD}=." --undefine _debugsource_packages
            --define "_buildhost reproducible" --define "use_source_date_epoch_as_buildtime 1"
            --define "clamp_mtime_to_source_date_epoch 1"
            --define "source_date_epoch_from_changelog 0"
            --define "_binary_payload w9.gzdio" --define "packager ${AHORA_CONTACT}"
            ${PROJECT_SOURCE_DIR}/packaging/ahora.spec
    COMMAND ${CMAKE_COMMAND} -E copy ${rpm_top}/RPMS/x86_64/${rpm_name} ${AHORA_RPM}
    DEPENDS ${AHORA_SOURCE_TARBALL} ahora_source_tarball ${PROJECT_SOURCE_DIR}/packaging/ahora.spec
            ${PROJECT_SOURCE_DIR}/packaging/rpm-macros ${AHORA_SOURCE_DATE_FILE}
    COMMENT "Building ${rpm_name} from the source release with rpmbuild"
    VERBATIM)
  add_custom_target(ahora_rpm ALL DEPENDS ${AHORA_RPM})
  ahora_release_artefact(${AHORA_RPM} DEPENDS ahora_rpm)
endif()
