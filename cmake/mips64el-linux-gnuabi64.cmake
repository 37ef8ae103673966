# Cross-builds the host program for 64-bit little-endian MIPS Linux (mips64el) with Debian's
# g++-mips64el-linux-gnuabi64.
set(ahora_triplet mips64el-linux-gnuabi64)
set(CMAKE_SYSTEM_PROCESSOR mips64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-toolchain.cmake)
