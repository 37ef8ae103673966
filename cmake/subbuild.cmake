# Builds of this tree for another platform inside the host's build (ahora_sub_build): each takes
# its own flags, never the host's, so that a packager's flags reach the host program alone.
include_guard(GLOBAL)
include(ExternalProject)

# ahora_sub_build(NAME PROGRAM <file> <ExternalProject_Add options>...): ExternalProject_Add of
# the CMake project that the options give, configured and built with none of the host's CFLAGS,
# CXXFLAGS, CPPFLAGS or LDFLAGS in its environment (ExternalProject hands it none of the host's
# CMAKE_<LANG>_FLAGS either, only the options' CMAKE_ARGS).  <file>, the program that it makes, is
# listed in the global property AHORA_SUB_BUILD_PROGRAMS for the tests.
function(ahora_sub_build name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PROGRAM" "")
  if(NOT arg_PROGRAM)
    message(FATAL_ERROR "ahora_sub_build(${name}) names no PROGRAM")
  endif()
  foreach(option IN ITEMS CMAKE_COMMAND CONFIGURE_COMMAND BUILD_COMMAND)
    if(option IN_LIST arg_UNPARSED_ARGUMENTS)
      message(FATAL_ERROR "ahora_sub_build(${name}): ${option} is its own, to keep the host's "
                          "flags out of the sub-build")
    endif()
  endforeach()
  set(clean_environment ${CMAKE_COMMAND} -E env --unset=CFLAGS --unset=CXXFLAGS --unset=CPPFLAGS
      --unset=LDFLAGS)
  # A make of the host's runs the sub-build's make as its own recursive make, sharing its jobs.
  if(CMAKE_GENERATOR MATCHES "Make")
    set(build "$(MAKE)")
  else()
    set(build ${CMAKE_COMMAND} --build <BINARY_DIR>)
  endif()
  # The options in one quoted argument, which ExternalProject_Add reads as its list: an empty
  # value (INSTALL_COMMAND "") stays a value.
  ExternalProject_Add(${name} "${arg_UNPARSED_ARGUMENTS}"
    CMAKE_COMMAND ${clean_environment} ${CMAKE_COMMAND}
    BUILD_COMMAND ${clean_environment} ${build})
  set_property(GLOBAL APPEND PROPERTY AHORA_SUB_BUILD_PROGRAMS ${arg_PROGRAM})
endfunction()
