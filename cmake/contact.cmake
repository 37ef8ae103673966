# Who answers for the releases, and where they are published: the packages' maintainer, the
# FreeDOS package's Primary-site, and the manual pages' REPORTING BUGS.  The defaults are
# placeholders that reach no one (.invalid is reserved for that): AHORA_CONTACT_IS_DEFAULT and
# AHORA_PRIMARY_SITE_IS_DEFAULT say where a build still has them.
include_guard(GLOBAL)

set(ahora_default_contact "The ahora developers <ahora@invalid>")
set(ahora_default_primary_site "https://ahora.invalid/")
set(AHORA_CONTACT "${ahora_default_contact}" CACHE STRING
    "The maintainer of the packages, as 'Name <address>'")
set(AHORA_PRIMARY_SITE "${ahora_default_primary_site}" CACHE STRING
    "Where the releases are published: the FreeDOS package's Primary-site")
if(NOT AHORA_CONTACT MATCHES "^[^<>]+ <([^<> ]+@[^<> ]+)>$")
  message(FATAL_ERROR "AHORA_CONTACT '${AHORA_CONTACT}' is not of the form 'Name <address>'")
endif()
set(AHORA_CONTACT_ADDRESS ${CMAKE_MATCH_1})
set(AHORA_CONTACT_IS_DEFAULT OFF)
if(AHORA_CONTACT STREQUAL ahora_default_contact)
  set(AHORA_CONTACT_IS_DEFAULT ON)
endif()
set(AHORA_PRIMARY_SITE_IS_DEFAULT OFF)
if(AHORA_PRIMARY_SITE STREQUAL ahora_default_primary_site)
  set(AHORA_PRIMARY_SITE_IS_DEFAULT ON)
endif()
