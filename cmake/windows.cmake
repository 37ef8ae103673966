# ahora.exe: the same sources cross-built for 64-bit and for 32-bit Windows, each wherever Debian's
# MinGW-w64 for it is installed, by the host's build (a cross build makes no other program):
# windows/ahora.exe (x86-64) and windows-i686/ahora.exe (i686, for Windows NT 4.0 and 95 on).
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/require.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/contact.cmake)

option(AHORA_WINDOWS "Cross-build ahora.exe when MinGW-w64 is installed" OFF)

# Each processor's toolchain (cmake/<triplet>.cmake, whose compiler is <triplet>-g++-posix) and
# build folder.  AHORA_EXE_<processor> is each program built; AHORA_EXE the x86-64 one.
set(AHORA_WINDOWS_PROCESSORS x86_64 i686)
set(AHORA_WINDOWS_TRIPLET_x86_64 x86_64-w64-mingw32)
set(AHORA_WINDOWS_TRIPLET_i686 i686-w64-mingw32)
set(AHORA_WINDOWS_DIR_x86_64 windows)
set(AHORA_WINDOWS_DIR_i686 windows-i686)

set(AHORA_WINDOWS_TARGETS "")
if(AHORA_WINDOWS AND NOT CMAKE_CROSSCOMPILING AND NOT WIN32)
  foreach(processor IN LISTS AHORA_WINDOWS_PROCESSORS)
    set(triplet ${AHORA_WINDOWS_TRIPLET_${processor}})
    find_program(AHORA_MINGW_CXX_${processor} ${triplet}-g++-posix)
    ahora_require("${AHORA_MINGW_CXX_${processor}}" ${triplet}-g++-posix
                  "the ${processor} ahora.exe")
    if(AHORA_MINGW_CXX_${processor})
      list(APPEND AHORA_WINDOWS_TARGETS ${processor})
    endif()
  endforeach()
endif()
# AHORA_WINDOWS_TARGET: both programs are built, as the zip for DOS and Windows wants them.
set(AHORA_WINDOWS_TARGET OFF)
if(AHORA_WINDOWS_TARGETS STREQUAL "x86_64;i686")
  set(AHORA_WINDOWS_TARGET ON)
endif()

if(AHORA_WINDOWS_TARGETS)
  # Built for size: the program spends its time in the system calls, not in its own code.
  include(${CMAKE_CURRENT_LIST_DIR}/subbuild.cmake)
endif()
foreach(processor IN LISTS AHORA_WINDOWS_TARGETS)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${AHORA_WINDOWS_DIR_${processor}})
  set(AHORA_EXE_${processor} ${dir}/ahora.exe)
  ahora_sub_build(ahora_windows_${processor} PROGRAM ${AHORA_EXE_${processor}}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${dir}
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/${AHORA_WINDOWS_TRIPLET_${processor}}.cmake
      -DCMAKE_BUILD_TYPE=MinSizeRel -DAHORA_TESTS=OFF -DAHORA_WERROR=${AHORA_WERROR}
      -DAHORA_CONTACT=${AHORA_CONTACT}
    BUILD_BYPRODUCTS ${AHORA_EXE_${processor}}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
endforeach()
set(AHORA_EXE "${AHORA_EXE_x86_64}")
