# The host program cross-built for Linux on 64-bit ARM (arm64) and 32-bit ARM (armhf), each
# wherever Debian's cross compiler for it is installed: build/<preset>/<architecture>/ahora.  Where
# the host's build makes its package, each cross build makes its own.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/require.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/packages.cmake)

option(AHORA_ARM "Cross-build the ARM programs where Debian's cross compilers are installed" ON)

# Debian architecture, GNU triplet (the compiler's prefix and the toolchain file's name).
set(AHORA_ARM_ARCHITECTURES arm64 armhf)
set(AHORA_ARM_TRIPLET_arm64 aarch64-linux-gnu)
set(AHORA_ARM_TRIPLET_armhf arm-linux-gnueabihf)

set(AHORA_ARM_TARGETS "")
set(AHORA_ARM_RELEASE_DEBS "")
if(NOT AHORA_ARM OR CMAKE_CROSSCOMPILING OR WIN32)
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/subbuild.cmake)
foreach(arch IN LISTS AHORA_ARM_ARCHITECTURES)
  set(triplet ${AHORA_ARM_TRIPLET_${arch}})
  find_program(AHORA_CXX_${arch} ${triplet}-g++)
  ahora_require("${AHORA_CXX_${arch}}" ${triplet}-g++ "the ${arch} program")
  if(NOT AHORA_CXX_${arch})
    continue()
  endif()
  # With the tests, the cross build also makes the unit tests, which the host runs under QEMU;
  # where the host makes its package, the cross build makes its own (a missing tool is an error)
  # and the host lists it among the release artefacts.
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${arch})
  set(AHORA_${arch} ${dir}/ahora)
  set(byproducts ${AHORA_${arch}})
  if(AHORA_TESTS)
    set(AHORA_UNIT_TESTS_${arch} ${dir}/tests/unit_tests)
    list(APPEND byproducts ${AHORA_UNIT_TESTS_${arch}})
  endif()
  # The package's Depends comes from the target's own C library package (libc6:arm64, say), as
  # dpkg-shlibdeps finds it there; it must be installed.
  set(packages OFF)
  if(AHORA_DEB)
    execute_process(COMMAND dpkg-query --show --showformat=\${db:Status-Status} libc6:${arch}
                    OUTPUT_VARIABLE libc_status ERROR_QUIET)
    if(libc_status STREQUAL "installed")
      set(packages ON)
      set(AHORA_DEB_${arch} ${dir}/ahora_${PROJECT_VERSION}_${arch}.deb)
      list(APPEND byproducts ${AHORA_DEB_${arch}})
    endif()
    ahora_require(${packages} libc6:${arch} "the ${arch} package"
                  REQUIRED ${AHORA_PACKAGES_REQUIRED})
  endif()
  ahora_sub_build(ahora_${arch} PROGRAM ${AHORA_${arch}}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${dir}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/${triplet}.cmake
               -DCMAKE_BUILD_TYPE=Release -DAHORA_TESTS=${AHORA_TESTS} -DAHORA_WERROR=${AHORA_WERROR}
               -DAHORA_PACKAGES=${packages}
               -DAHORA_SOURCE_DATE_EPOCH=${AHORA_SOURCE_DATE_EPOCH}
    CMAKE_CACHE_ARGS -DAHORA_CONTACT:STRING=${AHORA_CONTACT}
    BUILD_BYPRODUCTS ${byproducts}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
  if(packages)
    ahora_release_artefact(${AHORA_DEB_${arch}} DEPENDS ahora_${arch})
    set(AHORA_RELEASE_DEB_${arch} ${AHORA_RELEASE_DIR}/ahora_${PROJECT_VERSION}_${arch}.deb)
    list(APPEND AHORA_ARM_RELEASE_DEBS ${AHORA_RELEASE_DEB_${arch}})
  endif()
  list(APPEND AHORA_ARM_TARGETS ${arch})
endforeach()
