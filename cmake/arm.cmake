# The host program cross-built for Linux on 64-bit ARM (arm64) and 32-bit ARM (armhf), each
# wherever Debian's cross compiler for it is installed: build/<preset>/<architecture>/ahora.

option(AHORA_ARM "Cross-build the ARM programs where Debian's cross compilers are installed" ON)

# Debian architecture, GNU triplet (the compiler's prefix and the toolchain file's name).
set(AHORA_ARM_ARCHITECTURES arm64 armhf)
set(AHORA_ARM_TRIPLET_arm64 aarch64-linux-gnu)
set(AHORA_ARM_TRIPLET_armhf arm-linux-gnueabihf)

set(AHORA_ARM_TARGETS "")
foreach(arch IN LISTS AHORA_ARM_ARCHITECTURES)
  set(triplet ${AHORA_ARM_TRIPLET_${arch}})
  if(NOT AHORA_ARM)
    continue()
  endif()
  find_program(AHORA_CXX_${arch} ${triplet}-g++)
  if(NOT AHORA_CXX_${arch})
    message(STATUS "${triplet}-g++ not found: the ${arch} program is not built")
    continue()
  endif()
  include(ExternalProject)
  # With the tests, the cross build also makes the unit tests, which the host runs under QEMU.
  set(AHORA_${arch} ${CMAKE_CURRENT_BINARY_DIR}/${arch}/ahora)
  set(AHORA_UNIT_TESTS_${arch} ${CMAKE_CURRENT_BINARY_DIR}/${arch}/tests/unit_tests)
  ExternalProject_Add(ahora_${arch}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${CMAKE_CURRENT_BINARY_DIR}/${arch}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/${triplet}.cmake
               -DCMAKE_BUILD_TYPE=Release -DAHORA_TESTS=${AHORA_TESTS} -DAHORA_WERROR=${AHORA_WERROR}
    BUILD_BYPRODUCTS ${AHORA_${arch}} $<$<BOOL:${AHORA_TESTS}>:${AHORA_UNIT_TESTS_${arch}}>
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
  list(APPEND AHORA_ARM_TARGETS ${arch})
endforeach()
