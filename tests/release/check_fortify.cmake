# cmake/fortify.cmake over a table of flag strings, as distributions pass them: whether each says
# what _FORTIFY_SOURCE is (then the project adds no level of its own, which the compiler would
# warn of as a redefinition).  usage: cmake -DFORTIFY=cmake/fortify.cmake -P check_fortify.cmake
cmake_minimum_required(VERSION 3.25)
include(${FORTIFY})

# expected verdict | flags
set(cases
    "OFF|"
    "OFF|-O2 -g"
    "ON|-D_FORTIFY_SOURCE=2"
    "ON|-O2 -D_FORTIFY_SOURCE=3 -g"
    "ON|-O2 -D_FORTIFY_SOURCE"
    "ON|-D _FORTIFY_SOURCE=1"
    "ON|-U_FORTIFY_SOURCE"
    "ON|-U _FORTIFY_SOURCE -O2"
    "ON|-O2 -pipe -fno-plt -fexceptions -Wp,-D_FORTIFY_SOURCE=3 -Wformat -Wp,-D_GLIBCXX_ASSERTIONS"
    "ON|-O2 -Wp,-D_FORTIFY_SOURCE"
    "ON|-Wp,-U_FORTIFY_SOURCE"
    "ON|-Wp,-D_GLIBCXX_ASSERTIONS,-D_FORTIFY_SOURCE=2"
    "ON|-Wp,-U_FORTIFY_SOURCE,-D_FORTIFY_SOURCE=3 -O2"
    "ON|-g -O2 -fstack-protector-strong -Wformat -Werror=format-security -D_FORTIFY_SOURCE=2"
    "OFF|-D_FORTIFY_SOURCES=2"
    "OFF|-DNO_FORTIFY_SOURCE=1"
    "OFF|-D_GLIBCXX_ASSERTIONS -Wp,-D_GLIBCXX_DEBUG"
    "OFF|-fno-_FORTIFY_SOURCE")
set(failed 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 want)
  list(LENGTH fields count)
  set(flags "")
  if(count GREATER 1)
    list(GET fields 1 flags)
  endif()
  ahora_flags_set_fortify("${flags}" got)
  if(NOT got STREQUAL want)
    message(NOTICE "FAIL '${flags}': ${got}, not ${want}")
    math(EXPR failed "${failed} + 1")
  endif()
endforeach()
list(LENGTH cases count)
if(failed)
  message(FATAL_ERROR "fortify: ${failed} of ${count} cases failed")
endif()
message(NOTICE "fortify: ${count} cases passed")
