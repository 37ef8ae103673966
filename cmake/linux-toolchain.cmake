# What every Linux toolchain file shares, once it has set ahora_triplet (the GNU triplet) and
# CMAKE_SYSTEM_PROCESSOR: Debian's cross compilers <triplet>-g++ (and -gcc, which GoogleTest's
# build asks for), which link against their own C library in /usr/<triplet> (libc6-<arch>-cross).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${ahora_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${ahora_triplet}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${ahora_triplet})
set(CMAKE_FIND_ROOT_PATH /usr/${ahora_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
