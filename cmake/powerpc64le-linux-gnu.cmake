# Cross-builds the host program for 64-bit little-endian POWER Linux (ppc64el) with Debian's
# g++-powerpc64le-linux-gnu.
set(ahora_triplet powerpc64le-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/linux-toolchain.cmake)
