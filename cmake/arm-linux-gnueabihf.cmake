# Cross-builds the host program for 32-bit ARM Linux (armhf: ARMv7, hard float) with Debian's
# g++-arm-linux-gnueabihf.
set(ahora_triplet arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
include(${CMAKE_CURRENT_LIST_DIR}/linux-toolchain.cmake)
