# The host program cross-built for each Linux architecture of the list below, wherever Debian's
# cross compiler for it is installed, one build folder each: build/<preset>/<architecture>/ahora.
# Where the host's build makes its package, each cross build makes its own.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/require.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/contact.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/packages.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/static.cmake)

option(AHORA_LINUX "Cross-build the program for each Linux architecture whose cross compiler is there"
       OFF)

# Debian's release architectures and riscv64: each one's GNU triplet (the cross compiler's prefix
# and the toolchain file's name) and QEMU's name for its processor (qemu-<name>).
set(AHORA_LINUX_ARCHITECTURES amd64 arm64 armel armhf i386 mips64el mipsel ppc64el riscv64 s390x)
set(AHORA_LINUX_TRIPLET_amd64 x86_64-linux-gnu)
set(AHORA_LINUX_TRIPLET_arm64 aarch64-linux-gnu)
set(AHORA_LINUX_TRIPLET_armel arm-linux-gnueabi)
set(AHORA_LINUX_TRIPLET_armhf arm-linux-gnueabihf)
set(AHORA_LINUX_TRIPLET_i386 i686-linux-gnu)
set(AHORA_LINUX_TRIPLET_mips64el mips64el-linux-gnuabi64)
set(AHORA_LINUX_TRIPLET_mipsel mipsel-linux-gnu)
set(AHORA_LINUX_TRIPLET_ppc64el powerpc64le-linux-gnu)
set(AHORA_LINUX_TRIPLET_riscv64 riscv64-linux-gnu)
set(AHORA_LINUX_TRIPLET_s390x s390x-linux-gnu)
set(AHORA_LINUX_QEMU_amd64 x86_64)
set(AHORA_LINUX_QEMU_arm64 aarch64)
set(AHORA_LINUX_QEMU_armel arm)
set(AHORA_LINUX_QEMU_armhf arm)
set(AHORA_LINUX_QEMU_i386 i386)
set(AHORA_LINUX_QEMU_mips64el mips64el)
set(AHORA_LINUX_QEMU_mipsel mipsel)
set(AHORA_LINUX_QEMU_ppc64el ppc64le)
set(AHORA_LINUX_QEMU_riscv64 riscv64)
set(AHORA_LINUX_QEMU_s390x s390x)

# The GoogleTest programs of tests/ that each cross build makes with its program; the host runs
# each under QEMU as the test <name without _tests>.<architecture> (unit_tests: unit.arm64).
set(AHORA_LINUX_TEST_PROGRAMS unit_tests zone_oracle_tests)
# The program's own objects linked again with the tests' pinned clock
# (tests/tools/pinned_clock.cpp): ahora_pinned, and with the static program, ahora_static_pinned
# and the static program that writes into its read-only relocations, relro_write.
set(AHORA_LINUX_PINNED_PROGRAMS ahora_pinned)

# Set below: the architectures built (AHORA_LINUX_TARGETS) and, for each, its build folder
# (AHORA_LINUX_DIR_<arch>), its program (AHORA_<arch>), its C library (AHORA_LINUX_ROOT_<arch>),
# where it has one, its package in the release folder (AHORA_RELEASE_DEB_<arch>), and, but for
# the host's own architecture, whose static program the host's build makes, its static program
# (AHORA_STATIC_<arch>) and its archive in
# the release folder (AHORA_RELEASE_STATIC_TARBALL_<arch>, for the machine
# AHORA_STATIC_MACHINE_<arch>).
set(AHORA_LINUX_TARGETS "")
set(AHORA_LINUX_RELEASE_DEBS "")
set(AHORA_LINUX_RELEASE_STATIC_TARBALLS "")
if(NOT AHORA_LINUX OR CMAKE_CROSSCOMPILING OR WIN32)
  return()
endif()

# The host's own architecture runs without QEMU, and the host's build makes its package.
set(AHORA_LINUX_HOST "")
find_program(AHORA_DPKG dpkg)
if(AHORA_DPKG)
  execute_process(COMMAND ${AHORA_DPKG} --print-architecture OUTPUT_VARIABLE AHORA_LINUX_HOST
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/subbuild.cmake)
foreach(arch IN LISTS AHORA_LINUX_ARCHITECTURES)
  set(triplet ${AHORA_LINUX_TRIPLET_${arch}})
  find_program(AHORA_CXX_${arch} ${triplet}-g++)
  ahora_require("${AHORA_CXX_${arch}}" ${triplet}-g++ "the ${arch} program and its tests"
                PACKAGE g++-${triplet})
  if(NOT AHORA_CXX_${arch})
    continue()
  endif()
  # The C library that the program runs on and that its package's Depends comes from: the
  # architecture's own libc6 where dpkg has it beside the host's (multiarch, /), else the cross
  # compiler's copy of it in /usr/<triplet> (libc6-<arch>-cross), which needs no architecture in
  # dpkg.  Debian 12 cannot install libc6 of every architecture beside the host's: its security
  # archive updates the host's libc6 alone for some of them, and multiarch wants one version.
  set(AHORA_LINUX_ROOT_${arch} /usr/${triplet})
  if(AHORA_DPKG)
    execute_process(COMMAND dpkg-query --show --showformat=\${db:Status-Status} libc6:${arch}
                    OUTPUT_VARIABLE libc_status ERROR_QUIET)
    if(libc_status STREQUAL "installed")
      set(AHORA_LINUX_ROOT_${arch} /)
    endif()
  endif()
  # Where dpkg-shlibdeps finds that copy: its lib and, for a loader in lib64 (mips64el), lib64.
  set(c_library_dir "")
  if(NOT AHORA_LINUX_ROOT_${arch} STREQUAL "/")
    set(c_library_dir ${AHORA_LINUX_ROOT_${arch}}/lib)
    if(EXISTS ${AHORA_LINUX_ROOT_${arch}}/lib64)
      string(APPEND c_library_dir :${AHORA_LINUX_ROOT_${arch}}/lib64)
    endif()
  endif()

  # With the tests, the cross build also makes the test programs, which the host runs under
  # QEMU; where the host makes its package, the cross build makes its own (a missing tool is an
  # error) and the host lists it among the release artefacts.
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${arch})
  set(AHORA_LINUX_DIR_${arch} ${dir})
  set(AHORA_${arch} ${dir}/ahora)
  set(byproducts ${AHORA_${arch}})
  # The static program where the architecture's musl-dev is installed (cmake/static.cmake); a
  # missing one that apt has is an error where everything is tested.  A release that has none
  # for it (Debian 12 for riscv64) leaves that program out.
  set(static OFF)
  if(AHORA_STATIC AND NOT arch STREQUAL AHORA_LINUX_HOST)
    ahora_musl_triplet(musl_triplet ${triplet})
    if(EXISTS /usr/include/${musl_triplet}/time.h AND EXISTS /usr/lib/${musl_triplet}/rcrt1.o)
      set(static ON)
    else()
      execute_process(COMMAND apt-cache show musl-dev:${arch} RESULT_VARIABLE musl_missing
                      OUTPUT_QUIET ERROR_QUIET)
      if(musl_missing EQUAL 0)
        ahora_require(OFF "musl-dev:${arch}" "the ${arch} static program" PACKAGE musl-dev:${arch})
      else()
        message(STATUS "No static program for ${arch}: this release has no musl-dev:${arch}")
      endif()
    endif()
  endif()
  set(pinned_programs ${AHORA_LINUX_PINNED_PROGRAMS})
  if(static)
    set(AHORA_STATIC_${arch} ${dir}/static/ahora)
    list(APPEND byproducts ${AHORA_STATIC_${arch}})
    list(APPEND pinned_programs ahora_static_pinned relro_write)
  endif()
  if(AHORA_TESTS)
    foreach(program IN LISTS AHORA_LINUX_TEST_PROGRAMS pinned_programs)
      list(APPEND byproducts ${dir}/tests/${program})
    endforeach()
  endif()
  set(packages OFF)
  if(AHORA_DEB AND NOT arch STREQUAL AHORA_LINUX_HOST)
    set(packages ON)
    set(AHORA_DEB_${arch} ${dir}/ahora_${PROJECT_VERSION}_${arch}.deb)
    list(APPEND byproducts ${AHORA_DEB_${arch}})
  endif()
  # The static program's archive, named by the machine of the toolchain file (cmake/static.cmake).
  if(packages AND static)
    file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/${triplet}.cmake machine
         REGEX "^set\\(CMAKE_SYSTEM_PROCESSOR ")
    string(REGEX REPLACE "^set\\(CMAKE_SYSTEM_PROCESSOR ([^)]+)\\)$" "\\1" machine "${machine}")
    set(AHORA_STATIC_MACHINE_${arch} ${machine})
    set(name ahora-${PROJECT_VERSION}-linux-${machine}.tar.gz)
    set(AHORA_STATIC_TARBALL_${arch} ${dir}/${name})
    list(APPEND byproducts ${AHORA_STATIC_TARBALL_${arch}})
  endif()
  ahora_sub_build(ahora_${arch} PROGRAM ${AHORA_${arch}}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${dir}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/${triplet}.cmake
               -DCMAKE_BUILD_TYPE=Release -DAHORA_TESTS=${AHORA_TESTS} -DAHORA_WERROR=${AHORA_WERROR}
               -DAHORA_PACKAGES=${packages} -DAHORA_DEB_LIBRARY_DIR=${c_library_dir}
               -DAHORA_STATIC=${static}
               -DAHORA_SOURCE_DATE_EPOCH=${AHORA_SOURCE_DATE_EPOCH}
    CMAKE_CACHE_ARGS -DAHORA_CONTACT:STRING=${AHORA_CONTACT}
                     -DAHORA_PRIMARY_SITE:STRING=${AHORA_PRIMARY_SITE}
    BUILD_BYPRODUCTS ${byproducts}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
  if(packages)
    ahora_release_artefact(${AHORA_DEB_${arch}} DEPENDS ahora_${arch})
    set(AHORA_RELEASE_DEB_${arch} ${AHORA_RELEASE_DIR}/ahora_${PROJECT_VERSION}_${arch}.deb)
    list(APPEND AHORA_LINUX_RELEASE_DEBS ${AHORA_RELEASE_DEB_${arch}})
  endif()
  if(AHORA_STATIC_TARBALL_${arch})
    ahora_release_artefact(${AHORA_STATIC_TARBALL_${arch}} DEPENDS ahora_${arch})
    set(AHORA_RELEASE_STATIC_TARBALL_${arch} ${AHORA_RELEASE_DIR}/${name})
    list(APPEND AHORA_LINUX_RELEASE_STATIC_TARBALLS ${AHORA_RELEASE_STATIC_TARBALL_${arch}})
  endif()
  list(APPEND AHORA_LINUX_TARGETS ${arch})
endforeach()
