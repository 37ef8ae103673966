# ahora.exe: the same sources cross-built for Windows, wherever Debian's MinGW-w64 is installed,
# by the host's build (a cross build makes no other program).
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/require.cmake)

option(AHORA_WINDOWS "Cross-build ahora.exe when MinGW-w64 is installed" ON)

set(AHORA_WINDOWS_TARGET OFF)
if(AHORA_WINDOWS AND NOT CMAKE_CROSSCOMPILING AND NOT WIN32)
  find_program(AHORA_MINGW_CXX x86_64-w64-mingw32-g++-posix)
  ahora_require("${AHORA_MINGW_CXX}" x86_64-w64-mingw32-g++-posix ahora.exe)
  if(AHORA_MINGW_CXX)
    set(AHORA_WINDOWS_TARGET ON)
  endif()
endif()

if(AHORA_WINDOWS_TARGET)
  # Built for size: the program spends its time in the system calls, not in its own code.
  include(${CMAKE_CURRENT_LIST_DIR}/subbuild.cmake)
  set(AHORA_EXE ${CMAKE_CURRENT_BINARY_DIR}/windows/ahora.exe)
  ahora_sub_build(ahora_windows PROGRAM ${AHORA_EXE}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${CMAKE_CURRENT_BINARY_DIR}/windows
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64.cmake
               -DCMAKE_BUILD_TYPE=MinSizeRel -DAHORA_TESTS=OFF -DAHORA_WERROR=${AHORA_WERROR}
    BUILD_BYPRODUCTS ${AHORA_EXE}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
endif()
