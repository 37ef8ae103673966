# Cross-builds the host program for 64-bit ARM Linux (arm64) with Debian's g++-aarch64-linux-gnu.
set(ahora_triplet aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-toolchain.cmake)
