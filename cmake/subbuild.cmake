# Builds of this tree for another platform inside the host's build (ahora_sub_build): each takes
# its own flags, never the host's, and none of a package build's settings, so that a packager's
# environment reaches the host program alone.
include_guard(GLOBAL)
include(ExternalProject)

# ahora_sub_build(NAME PROGRAM <file> <ExternalProject_Add options>...): ExternalProject_Add of
# the CMake project that the options give, configured and built with none of the host's CFLAGS,
# CXXFLAGS, CPPFLAGS or LDFLAGS in its environment, nor any DEB_* or DH_* variable (those that
# dpkg-buildpackage exports: DEB_HOST_ARCH would make every cross build's package the host's);
# ExternalProject hands it none of the host's CMAKE_<LANG>_FLAGS either, only the options'
# CMAKE_ARGS.  <file>, the program that it makes, is listed in the global property
# AHORA_SUB_BUILD_PROGRAMS for the tests.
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
  # The package build's variables: those in this configure's environment (a package build
  # configures and builds in one), and every one that dpkg-architecture may set.
  execute_process(COMMAND ${CMAKE_COMMAND} -E environment OUTPUT_VARIABLE environment)
  string(REGEX MATCHALL "(^|\n)(DEB|DH)_[A-Za-z0-9_]*=" package_variables "${environment}")
  list(TRANSFORM package_variables REPLACE "[\n=]" "")
  foreach(machine BUILD HOST TARGET)
    foreach(part ARCH ARCH_ABI ARCH_BITS ARCH_CPU ARCH_ENDIAN ARCH_LIBC ARCH_OS GNU_CPU
                 GNU_SYSTEM GNU_TYPE MULTIARCH)
      list(APPEND package_variables DEB_${machine}_${part})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES package_variables)
  list(TRANSFORM package_variables PREPEND --unset=)
  list(APPEND clean_environment ${package_variables})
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
