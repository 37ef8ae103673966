# Who answers for the releases, and where they are published: the packages' maintainer, the
# FreeDOS package's Primary-site, and the manual pages' REPORTING BUGS.
include_guard(GLOBAL)

set(AHORA_CONTACT "The ahora developers <ahora@invalid>" CACHE STRING
    "The maintainer of the packages, as 'Name <address>'")
set(AHORA_PRIMARY_SITE "https://ahora.invalid/" CACHE STRING
    "Where the releases are published: the FreeDOS package's Primary-site")
if(NOT AHORA_CONTACT MATCHES "^[^<>]+ <([^<> ]+@[^<> ]+)>$")
  message(FATAL_ERROR "AHORA_CONTACT '${AHORA_CONTACT}' is not of the form 'Name <address>'")
endif()
set(AHORA_CONTACT_ADDRESS ${CMAKE_MATCH_1})
