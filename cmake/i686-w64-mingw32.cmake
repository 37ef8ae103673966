# Cross-builds the 32-bit Windows console program with Debian's MinGW-w64
# (g++-mingw-w64-i686-posix).
set(ahora_triplet i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-toolchain.cmake)
