# The manual pages, English and Spanish, as the build installs and packs them: each page's footer
# carries the version and the date of the newest entry of NEWS, and REPORTING BUGS the contact
# and the site of cmake/contact.cmake.  AHORA_MANUAL is the English page, AHORA_MANUAL_ES the
# Spanish one; AHORA_MANUALS both.
include_guard(GLOBAL)
include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/contact.cmake)

file(STRINGS ${PROJECT_SOURCE_DIR}/NEWS newest_release LIMIT_COUNT 1
     REGEX "^ahora [^ ]+ \\([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\\)$")
if(NOT newest_release MATCHES "^ahora ([^ ]+) \\(([0-9-]+)\\)$")
  message(FATAL_ERROR "NEWS has no entry 'ahora VERSION (YYYY-MM-DD)' to date the manual by")
endif()
set(AHORA_RELEASE_VERSION ${CMAKE_MATCH_1})
set(AHORA_RELEASE_DATE ${CMAKE_MATCH_2})
if(NOT AHORA_RELEASE_VERSION STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "NEWS: the newest entry is ahora ${AHORA_RELEASE_VERSION}, the project "
                      "ahora ${PROJECT_VERSION}")
endif()

set(AHORA_MANUAL ${PROJECT_BINARY_DIR}/man/ahora.1)
set(AHORA_MANUAL_ES ${PROJECT_BINARY_DIR}/man/es/ahora.1)
set(AHORA_MANUALS ${AHORA_MANUAL} ${AHORA_MANUAL_ES})
configure_file(${PROJECT_SOURCE_DIR}/man/ahora.1.in ${AHORA_MANUAL} @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/man/es/ahora.1.in ${AHORA_MANUAL_ES} @ONLY)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/NEWS)
install(FILES ${AHORA_MANUAL} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${AHORA_MANUAL_ES} DESTINATION ${CMAKE_INSTALL_MANDIR}/es/man1)
