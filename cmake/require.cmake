# What decides whether a missing tool is an error: every file that finds something includes this.
include_guard(GLOBAL)

option(AHORA_REQUIRE_ALL_TESTS "Fail to configure when a tool that some test needs is missing" OFF)

# ahora_require(<found> <what> <left-out> [REQUIRED <bool>]): <found> says whether <what> (a tool,
# a library, a compiler) is there.  Without it, <left-out> is not built or not tested: an error in
# a build that must test everything (AHORA_REQUIRE_ALL_TESTS, the test preset) or when <bool> asks
# for it, and otherwise said once (a warning in a build with tests, which loses some of them).
function(ahora_require found what left_out)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "REQUIRED" "")
  if(found)
    return()
  elseif(AHORA_REQUIRE_ALL_TESTS OR arg_REQUIRED)
    message(FATAL_ERROR "${what} not found, and ${left_out} needs it; "
                        "scripts/install-test-tools installs it")
  elseif(AHORA_TESTS)
    message(WARNING "${what} not found: ${left_out} left out")
  else()
    message(STATUS "${what} not found: ${left_out} left out")
  endif()
endfunction()

# ahora_require_program(VAR names...): VAR is the program of one of those names, which some test
# needs.
function(ahora_require_program var)
  find_program(${var} NAMES ${ARGN})
  ahora_require("${${var}}" "${ARGN}" "the tests that need it")
endfunction()

# ahora_require_file(VAR path): VAR is the file at path, which some test needs.
function(ahora_require_file var path)
  set(found OFF)
  if(EXISTS ${path})
    set(found ON)
    set(${var} ${path} PARENT_SCOPE)
  endif()
  ahora_require(${found} "${path}" "the tests that need it")
endfunction()

# ahora_receive(VAR...): a file that the top-level CMakeLists.txt must hand something to says
# what, and stops here when it is not there.
macro(ahora_receive)
  foreach(ahora_received ${ARGN})
    if(NOT DEFINED ${ahora_received})
      message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE} needs ${ahora_received}, which "
                          "CMakeLists.txt sets before it includes the file")
    endif()
  endforeach()
endmacro()
