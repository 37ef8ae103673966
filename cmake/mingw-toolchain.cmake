# What both Windows toolchain files share, once each has set ahora_triplet (the GNU triplet) and
# CMAKE_SYSTEM_PROCESSOR: Debian's MinGW-w64 compilers <triplet>-g++-posix and their own headers
# and libraries in /usr/<triplet>.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${ahora_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ahora_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${ahora_triplet}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${ahora_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
