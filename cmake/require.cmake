# What decides whether a missing tool is an error: every file that finds something includes this.
include_guard(GLOBAL)

option(AHORA_REQUIRE_ALL_TESTS "Fail to configure when a tool that some test needs is missing" OFF)
# A recipe's tools that its distribution does not have (the spec's and the PKGBUILD's
# hardening-check): not looked for, and their tests left out with a line, whatever is installed.
set(AHORA_TESTS_WITHOUT "" CACHE STRING
    "Programs, by name, that no test may use: the tests that need one are left out")

# The test packages that this machine's Debian archive lacked when scripts/install-test-tools ran
# (it writes them down, one a line): names that apt had no candidate for, or could not install.
# A tool that one of them brings is left out, with a line, even where every test is required, as
# on a release that does not carry it; every other tool stays required.  In CI (CI=true) every
# tool is required all the same, and the error names what the archive lacked.
set(AHORA_LACKING_PACKAGES_FILE /var/lib/ahora/lacking-test-packages CACHE FILEPATH
    "The list of test packages that the archive lacked, as scripts/install-test-tools wrote it")
set(AHORA_LACKING_PACKAGES "")
if(EXISTS "${AHORA_LACKING_PACKAGES_FILE}")
  file(STRINGS "${AHORA_LACKING_PACKAGES_FILE}" AHORA_LACKING_PACKAGES REGEX "^[^#]")
endif()

# ahora_require(<found> <what> <left-out> [REQUIRED <bool>] [PACKAGE <name>...]): <found> says
# whether <what> (a tool, a library, a compiler) is there.  Without it, <left-out> is not built or
# not tested: an error in a build that must test everything (AHORA_REQUIRE_ALL_TESTS, the test
# preset) or when <bool> asks for it, and otherwise said in one line.  Where the archive lacks
# one of the packages <name> (the Debian packages that bring <what>, as scripts/test-packages
# names them), a build that tests everything leaves <left-out> out with a line; <bool> still
# makes it an error.  Every <what> asked for is listed, found or not, in the global property
# AHORA_TOOLS_ASKED ("found|missing <what>"), which tests/CMakeLists.txt writes down for
# release.test_tools.
function(ahora_require found what left_out)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "REQUIRED" "PACKAGE")
  if(found)
    set_property(GLOBAL APPEND PROPERTY AHORA_TOOLS_ASKED "found ${what}")
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY AHORA_TOOLS_ASKED "missing ${what}")
  set(lacking "")
  foreach(package IN LISTS arg_PACKAGE)
    if(package IN_LIST AHORA_LACKING_PACKAGES)
      list(APPEND lacking ${package})
    endif()
  endforeach()
  list(JOIN lacking ", " lacking)
  if(lacking AND AHORA_REQUIRE_ALL_TESTS AND "$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "${what} not found, and ${left_out} needs it: this release's archive "
                        "lacks ${lacking}, and under CI=true no test is left out")
  elseif(arg_REQUIRED OR (AHORA_REQUIRE_ALL_TESTS AND NOT lacking))
    message(FATAL_ERROR "${what} not found, and ${left_out} needs it; "
                        "scripts/install-test-tools installs it")
  elseif(lacking)
    message(NOTICE "-- ${what} not found: this release's archive lacks ${lacking} "
                   "(${AHORA_LACKING_PACKAGES_FILE}); ${left_out} left out")
  else()
    message(NOTICE "-- ${what} not found: ${left_out} left out")
  endif()
endfunction()

# ahora_require_program(VAR names... [PACKAGE <name>...] [TESTS <test>...]): VAR is the program of
# one of those names, which some test needs, and false where AHORA_TESTS_WITHOUT names one of
# them; PACKAGE as for ahora_require(); TESTS names the tests that are left out without it, in the
# line that says so.
function(ahora_require_program var)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PACKAGE;TESTS")
  ahora_left_out(left_out ${arg_TESTS})
  foreach(name IN LISTS arg_UNPARSED_ARGUMENTS)
    if(name IN_LIST AHORA_TESTS_WITHOUT)
      set(${var} "" PARENT_SCOPE)
      set_property(GLOBAL APPEND PROPERTY AHORA_TOOLS_ASKED "without ${arg_UNPARSED_ARGUMENTS}")
      message(NOTICE "-- ${name}: not used, as AHORA_TESTS_WITHOUT asks; ${left_out} left out")
      return()
    endif()
  endforeach()
  find_program(${var} NAMES ${arg_UNPARSED_ARGUMENTS})
  ahora_require("${${var}}" "${arg_UNPARSED_ARGUMENTS}" "${left_out}" PACKAGE ${arg_PACKAGE})
endfunction()

# ahora_require_file(VAR path... [PACKAGE <name>...] [TESTS <test>...]): VAR is the first of those
# files that is there (each release's place for one file), which some test needs; PACKAGE as for
# ahora_require(), TESTS as for ahora_require_program().
function(ahora_require_file var)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PACKAGE;TESTS")
  ahora_left_out(left_out ${arg_TESTS})
  set(found OFF)
  foreach(path IN LISTS arg_UNPARSED_ARGUMENTS)
    if(EXISTS ${path})
      set(found ON)
      set(${var} ${path} PARENT_SCOPE)
      break()
    endif()
  endforeach()
  list(JOIN arg_UNPARSED_ARGUMENTS " or " paths)
  ahora_require(${found} "${paths}" "${left_out}" PACKAGE ${arg_PACKAGE})
endfunction()

# ahora_left_out(VAR test...): what a line says is left out: the tests by name, or, where the
# call names none, the tests that need the tool.
function(ahora_left_out var)
  if(ARGN)
    list(JOIN ARGN ", " tests)
    set(${var} "${tests}" PARENT_SCOPE)
  else()
    set(${var} "the tests that need it" PARENT_SCOPE)
  endif()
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
