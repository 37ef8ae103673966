# Cross-builds the host program for 32-bit x86 Linux (i386) with Debian's g++-i686-linux-gnu.
set(ahora_triplet i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/linux-toolchain.cmake)
