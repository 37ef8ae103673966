# Cross-builds the host program for 64-bit x86 Linux (amd64) with Debian's g++-x86_64-linux-gnu.
set(ahora_triplet x86_64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-toolchain.cmake)
