# What keeps two builds of one commit byte-identical: one source date for every time stamp
# (AHORA_SOURCE_DATE_EPOCH) and no build path in a compiled file.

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

# The source date: SOURCE_DATE_EPOCH when it is set, else the time of the last commit when the
# tree is a git checkout of its own, else midnight (UTC) of the newest release date in NEWS.
# A build that runs inside another (a cross build) is given its parent's as the cache variable
# AHORA_SOURCE_DATE_EPOCH.
if(DEFINED CACHE{AHORA_SOURCE_DATE_EPOCH})
  set(source_date_origin "the cache variable AHORA_SOURCE_DATE_EPOCH")
elseif(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(AHORA_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
  set(source_date_origin "SOURCE_DATE_EPOCH")
else()
  find_package(Git QUIET)
  if(GIT_EXECUTABLE)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --show-toplevel --git-path logs/HEAD
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} RESULT_VARIABLE git_failed
                    OUTPUT_VARIABLE git_answer OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(GIT_EXECUTABLE AND NOT git_failed)
    string(REPLACE "\n" ";" git_answer "${git_answer}")
    list(GET git_answer 0 git_top)
    list(GET git_answer 1 git_head_log)
    file(REAL_PATH "${git_top}" git_top)
    file(REAL_PATH "${PROJECT_SOURCE_DIR}" source_dir)
  endif()
  # A tree copied into some other checkout must not take that checkout's date.
  if(GIT_EXECUTABLE AND NOT git_failed AND git_top STREQUAL source_dir)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} RESULT_VARIABLE git_failed
                    OUTPUT_VARIABLE AHORA_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(source_date_origin "the last commit")
    # A new commit configures again, so that the date follows it.
    file(REAL_PATH "${git_head_log}" git_head_log BASE_DIRECTORY ${PROJECT_SOURCE_DIR})
    if(EXISTS "${git_head_log}")
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${git_head_log}")
    endif()
  else()
    file(STRINGS ${PROJECT_SOURCE_DIR}/NEWS release_line LIMIT_COUNT 1
         REGEX "^ahora [0-9.]+ \\([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\\)$")
    if(NOT release_line MATCHES "\\(0*([0-9]+)-0?([0-9]+)-0?([0-9]+)\\)$")
      message(FATAL_ERROR "NEWS has no entry 'ahora VERSION (YYYY-MM-DD)' to date the build by")
    endif()
    ahora_days_from_civil(${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} days)
    math(EXPR AHORA_SOURCE_DATE_EPOCH "${days} * 86400")
    set(source_date_origin "NEWS")
  endif()
endif()
if(NOT AHORA_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "The source date '${AHORA_SOURCE_DATE_EPOCH}' is not a count of seconds")
endif()
message(STATUS "Source date: ${AHORA_SOURCE_DATE_EPOCH} (from ${source_date_origin})")
# Artefacts that carry the date depend on this file, which changes only when the date does.
set(AHORA_SOURCE_DATE_FILE ${PROJECT_BINARY_DIR}/source-date-epoch)
file(CONFIGURE OUTPUT ${AHORA_SOURCE_DATE_FILE} CONTENT "${AHORA_SOURCE_DATE_EPOCH}\n")

# Paths in compiled files (debug information, __FILE__) relative to the trees, not the folders
# they were built in.
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-ffile-prefix-map=/a=b AHORA_COMPILER_MAPS_FILE_PREFIXES)
if(AHORA_COMPILER_MAPS_FILE_PREFIXES)
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
                      -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
endif()
