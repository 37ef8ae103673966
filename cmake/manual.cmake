# The manual pages, English and Spanish, as the build installs and packs them: each page's footer
# carries the version and the date of the newest entry of NEWS, and REPORTING BUGS the contact
# and the site of cmake/contact.cmake.  AHORA_MANUAL is the English page, AHORA_MANUAL_ES the
# Spanish one; AHORA_MANUALS both.
#
# A page's line that begins with @AHORA_IF_CONTACT@ stays where AHORA_CONTACT is set, one that
# begins with @AHORA_IF_NO_CONTACT@ where it is the placeholder, and one that begins with
# @AHORA_IF_SITE@ where AHORA_PRIMARY_SITE is set; the build drops the others: no page sends a
# reader to an address that reaches no one.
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
if(AHORA_CONTACT_IS_DEFAULT)
  set(kept_lines AHORA_IF_NO_CONTACT)
  set(dropped_lines AHORA_IF_CONTACT)
else()
  set(kept_lines AHORA_IF_CONTACT)
  set(dropped_lines AHORA_IF_NO_CONTACT)
endif()
if(AHORA_PRIMARY_SITE_IS_DEFAULT)
  list(APPEND dropped_lines AHORA_IF_SITE)
else()
  list(APPEND kept_lines AHORA_IF_SITE)
endif()
foreach(page IN ITEMS ahora.1 es/ahora.1)
  file(READ ${PROJECT_SOURCE_DIR}/man/${page}.in text)
  foreach(marker IN LISTS dropped_lines)
    string(REGEX REPLACE "@${marker}@[^\n]*\n" "" text "${text}")
  endforeach()
  foreach(marker IN LISTS kept_lines)
    string(REPLACE "@${marker}@" "" text "${text}")
  endforeach()
  string(CONFIGURE "${text}" text @ONLY)
  # Written only where it changes, so that what is made from it is not made again.
  set(old "")
  if(EXISTS ${PROJECT_BINARY_DIR}/man/${page})
    file(READ ${PROJECT_BINARY_DIR}/man/${page} old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE ${PROJECT_BINARY_DIR}/man/${page} "${text}")
  endif()
endforeach()
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/NEWS ${PROJECT_SOURCE_DIR}/man/ahora.1.in
             ${PROJECT_SOURCE_DIR}/man/es/ahora.1.in)
install(FILES ${AHORA_MANUAL} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${AHORA_MANUAL_ES} DESTINATION ${CMAKE_INSTALL_MANDIR}/es/man1)
