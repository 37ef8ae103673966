# Cross-builds the host program for 32-bit ARM Linux (armel: ARMv5TE, soft float) with Debian's
# g++-arm-linux-gnueabi.
set(ahora_triplet arm-linux-gnueabi)
set(CMAKE_SYSTEM_PROCESSOR armv5tel)
include(${CMAKE_CURRENT_LIST_DIR}/linux-toolchain.cmake)
