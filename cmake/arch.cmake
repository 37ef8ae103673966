# The release's Arch Linux recipe: PKGBUILD and its .SRCINFO beside the source release, made from
# the template packaging/arch/PKGBUILD with the tarball's URL on the site (cmake/contact.cmake)
# and its sum (packaging/make_pkgbuild.py), so that makepkg builds it as shipped.
include_guard(GLOBAL)
if(WIN32 OR CMAKE_CROSSCOMPILING)
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/release.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/contact.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/source.cmake)

set(AHORA_PKGBUILD "")
set(AHORA_SRCINFO "")
if(AHORA_SOURCE_TARBALL)
  set(template ${PROJECT_SOURCE_DIR}/packaging/arch/PKGBUILD)
  file(STRINGS ${template} pkgbuild_version REGEX "^pkgver=")
  if(NOT pkgbuild_version STREQUAL "pkgver=${PROJECT_VERSION}")
    message(FATAL_ERROR "packaging/arch/PKGBUILD: its pkgver is not ${PROJECT_VERSION}")
  endif()
  set(AHORA_PKGBUILD ${AHORA_RELEASE_DIR}/PKGBUILD)
  set(AHORA_SRCINFO ${AHORA_RELEASE_DIR}/.SRCINFO)
  add_custom_command(
    OUTPUT ${AHORA_PKGBUILD} ${AHORA_SRCINFO}
    COMMAND ${Python3_EXECUTABLE} -B ${PROJECT_SOURCE_DIR}/packaging/make_pkgbuild.py ${template}
            ${AHORA_SOURCE_TARBALL} ${AHORA_PRIMARY_SITE} ${AHORA_CONTACT} ${AHORA_RELEASE_DIR}
    DEPENDS ${AHORA_SOURCE_TARBALL} ahora_source_tarball ${template}
            ${PROJECT_SOURCE_DIR}/packaging/make_pkgbuild.py
    COMMENT "Writing the release's PKGBUILD and .SRCINFO"
    VERBATIM)
  add_custom_target(ahora_pkgbuild ALL DEPENDS ${AHORA_PKGBUILD} ${AHORA_SRCINFO})
  ahora_release_artefact(${AHORA_PKGBUILD} DEPENDS ahora_pkgbuild)
  ahora_release_artefact(${AHORA_SRCINFO} DEPENDS ahora_pkgbuild)
endif()
