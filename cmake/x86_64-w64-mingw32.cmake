# Cross-builds the 64-bit Windows console program with Debian's MinGW-w64
# (g++-mingw-w64-x86-64-posix).
set(ahora_triplet x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-toolchain.cmake)
