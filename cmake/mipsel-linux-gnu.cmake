# Cross-builds the host program for 32-bit little-endian MIPS Linux (mipsel) with Debian's
# g++-mipsel-linux-gnu.
set(ahora_triplet mipsel-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR mips)
include(${CMAKE_CURRENT_LIST_DIR}/linux-toolchain.cmake)
