# What keeps two builds of one commit byte-identical: one source date for every time stamp
# (AHORA_SOURCE_DATE_EPOCH) and no build path in a compiled file.
include_guard(GLOBAL)

# Days from 1970-01-01 to the proleptic Gregorian date Y-M-D, for years 1 and later (the
# days-from-civil algorithm over 400-year eras; every intermediate is non-negative here).
function(ahora_days_from_civil year month day out)
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR shifted_month "${month} + 9")
  else()
    math(EXPR shifted_month "${month} - 3")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR year_of_era "${year} - ${era} * 400")                            # [0, 399]
  math(EXPR day_of_year "(153 * ${shifted_month} + 2) / 5 + ${day} - 1")     # [0, 365]
  math(EXPR day_of_era
       "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
  set(${out} ${days} PARENT_SCOPE)
endfunction()

# The source date: SOURCE_DATE_EPOCH when it is set, else midnight (UTC) of the newest release
# date in NEWS, as Debian dates a package by its changelog; never anything of the checkout, so
# that one tree gives the same bytes with git or without.  A build that runs inside another (a
# cross build) is given its parent's as the cache variable AHORA_SOURCE_DATE_EPOCH.
if(DEFINED CACHE{AHORA_SOURCE_DATE_EPOCH})
  set(source_date_origin "the cache variable AHORA_SOURCE_DATE_EPOCH")
elseif(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(AHORA_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
  set(source_date_origin "SOURCE_DATE_EPOCH")
else()
  file(STRINGS ${PROJECT_SOURCE_DIR}/NEWS release_line LIMIT_COUNT 1
       REGEX "^ahora [0-9.]+ \\([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\\)$")
  if(NOT release_line MATCHES "\\(0*([0-9]+)-0?([0-9]+)-0?([0-9]+)\\)$")
    message(FATAL_ERROR "NEWS has no entry 'ahora VERSION (YYYY-MM-DD)' to date the build by")
  endif()
  ahora_days_from_civil(${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} days)
  math(EXPR AHORA_SOURCE_DATE_EPOCH "${days} * 86400")
  set(source_date_origin "the newest entry of NEWS")
  # A new entry dates the build anew.
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${PROJECT_SOURCE_DIR}/NEWS)
endif()
if(NOT AHORA_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "The source date '${AHORA_SOURCE_DATE_EPOCH}' is not a count of seconds")
endif()
message(STATUS "Source date: ${AHORA_SOURCE_DATE_EPOCH} (from ${source_date_origin})")
# Artefacts that carry the date depend on this file, which changes only when the date does.
set(AHORA_SOURCE_DATE_FILE ${PROJECT_BINARY_DIR}/source-date-epoch)
file(CONFIGURE OUTPUT ${AHORA_SOURCE_DATE_FILE} CONTENT "${AHORA_SOURCE_DATE_EPOCH}\n")

# Paths in compiled files (debug information, __FILE__) relative to the trees, not the folders
# they were built in, where no flags are given.  A packager's flags (CMAKE_CXX_FLAGS, from
# CXXFLAGS) decide the paths themselves: Debian's map them, and Fedora's keep them, which
# debugedit reads to list the sources of a debug package.
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-ffile-prefix-map=/a=b AHORA_COMPILER_MAPS_FILE_PREFIXES)
string(STRIP "${CMAKE_CXX_FLAGS}" given_flags)
if(given_flags)
  message(STATUS "Build paths: as the flags given leave them (no -ffile-prefix-map of this tree)")
elseif(AHORA_COMPILER_MAPS_FILE_PREFIXES)
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
                      -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
endif()
