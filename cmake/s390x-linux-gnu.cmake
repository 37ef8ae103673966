# Cross-builds the host program for 64-bit IBM Z Linux (s390x, big-endian) with Debian's
# g++-s390x-linux-gnu.
set(ahora_triplet s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-toolchain.cmake)
