# AHORA.COM: the portable core and the DOS layer, compiled by the host GCC (or, beside another
# host compiler, by the g++ installed with it) for 16-bit real mode (-m16: 386 code that runs in
# real mode) into a flat, freestanding image.  Only an x86 host compiles it; a cross build
# leaves it to the host's build.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/require.cmake)

option(AHORA_DOS "Build AHORA.COM where the host compiler can target 16-bit real mode" OFF)
set(AHORA_DOS_SIZE_LIMIT 1536 CACHE STRING "The most bytes that AHORA.COM may take")

# Every flag of the image, and why it is there.
set(AHORA_DOS_FLAGS
    # 32-bit code for real mode, where each 32-bit operation or address takes a prefix byte;
    # only the instructions of the 386 (no CMOV or BSWAP, which a 386 cannot execute).
    -m16 -march=i386 -std=c++20
    # For size, over the whole program at once: LTO inlines across files and drops whatever
    # nothing uses.
    -Oz -flto
    # Arguments in EAX, EDX and ECX on every call, not only on those that LTO finds local, and
    # small structures (read_clock's outcome) returned in EAX and EDX rather than through memory:
    # the image has no caller outside itself whose conventions it must keep.
    -mregparm=3 -freg-struct-return
    # A stack kept at the 4 bytes that the 386 needs, never realigned to 16 in a frame.
    -mpreferred-stack-boundary=2
    # EBP as one more register: at -m16, GCC keeps a frame pointer unless told otherwise.
    -fomit-frame-pointer
    # Data aligned as the ABI requires, not padded for cache lines that a 386 does not have.
    -malign-data=abi
    # No C or C++ library: the compiler's own headers, and the few that src/include adds.
    -ffreestanding -nostdinc++ -isystem ${PROJECT_SOURCE_DIR}/src/include
    # Nothing that needs a runtime: no exceptions, RTTI, guarded statics or unwind tables.
    -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-asynchronous-unwind-tables
    # A flat image at a fixed address: no GOT, no stack canary (it lives in %gs, which real mode
    # does not set up), and no ENDBR32, an invalid instruction on a 386.
    -fno-pic -fno-pie -fno-stack-protector -fcf-protection=none
    -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion)
if(AHORA_WERROR)
  list(APPEND AHORA_DOS_FLAGS -Werror)
endif()
# No start files or libraries, and the .COM layout of com.ld: code and data in one segment,
# which the linker would warn about.
set(AHORA_DOS_LINK_FLAGS
    -nostdlib -static -no-pie -Wl,--no-warn-rwx-segments -Wl,-T,${PROJECT_SOURCE_DIR}/src/dos/com.ld)

set(AHORA_DOS_TARGET OFF)
if(AHORA_DOS AND NOT CMAKE_CROSSCOMPILING
   AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86)$")
  # The image's flags are GCC's: another host compiler (clang) leaves it to the g++ beside it.
  set(AHORA_DOS_COMPILER "")
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(AHORA_DOS_COMPILER ${CMAKE_CXX_COMPILER})
  else()
    get_filename_component(compiler_dir ${CMAKE_CXX_COMPILER} DIRECTORY)
    find_program(AHORA_DOS_GXX g++ HINTS ${compiler_dir} NO_DEFAULT_PATH)
    ahora_require("${AHORA_DOS_GXX}"
                  "g++ beside ${CMAKE_CXX_COMPILER} (the image's flags are GCC's)" AHORA.COM)
    set(AHORA_DOS_COMPILER ${AHORA_DOS_GXX})
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    include(CheckCXXSourceCompiles)
    # The image's flags alone, as the image is built: none of the host program's CMAKE_CXX_FLAGS
    # (a packager's CXXFLAGS), which 16-bit code need not take.
    block()
      set(CMAKE_CXX_FLAGS "")
      set(CMAKE_REQUIRED_FLAGS "-m16 -ffreestanding -nostdinc++ -fno-pie")
      set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
      check_cxx_source_compiles("int f(int x) { return x / 7; }" AHORA_HOST_CAN_TARGET_REAL_MODE)
    endblock()
  elseif(AHORA_DOS_GXX AND NOT DEFINED AHORA_HOST_CAN_TARGET_REAL_MODE)
    # The same check, by that g++ itself.
    set(probe ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/real-mode-check.cpp)
    file(WRITE ${probe} "int f(int x) { return x / 7; }\n")
    execute_process(COMMAND ${AHORA_DOS_GXX} -m16 -ffreestanding -nostdinc++ -fno-pie -c ${probe}
                            -o ${probe}.o
                    RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
    set(real_mode "")
    if(failed EQUAL 0)
      set(real_mode 1)
    endif()
    set(AHORA_HOST_CAN_TARGET_REAL_MODE "${real_mode}" CACHE INTERNAL "${AHORA_DOS_GXX} -m16")
  endif()
  if(AHORA_DOS_COMPILER)
    ahora_require("${AHORA_HOST_CAN_TARGET_REAL_MODE}"
                  "A host compiler that targets 16-bit real mode (GCC's -m16)" AHORA.COM)
  endif()
  if(AHORA_DOS_COMPILER AND AHORA_HOST_CAN_TARGET_REAL_MODE)
    set(AHORA_DOS_TARGET ON)
  endif()
endif()

if(AHORA_DOS_TARGET)
  set(dos_sources
      ${PROJECT_SOURCE_DIR}/src/dos/start.S
      ${PROJECT_SOURCE_DIR}/src/clock.cpp
      ${PROJECT_SOURCE_DIR}/src/main.cpp
      ${PROJECT_SOURCE_DIR}/src/dos/platform.cpp
      ${PROJECT_SOURCE_DIR}/src/dos/int21.cpp)
  file(GLOB dos_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*.hpp
       ${PROJECT_SOURCE_DIR}/src/dos/*.hpp ${PROJECT_SOURCE_DIR}/src/include/*)
  set(AHORA_COM ${CMAKE_CURRENT_BINARY_DIR}/AHORA.COM)
  add_custom_command(
    OUTPUT ${AHORA_COM}
    COMMAND ${AHORA_DOS_COMPILER} ${AHORA_DOS_FLAGS} ${AHORA_DOS_LINK_FLAGS} ${dos_sources}
            -o ${AHORA_COM}.new
    COMMAND ${CMAKE_COMMAND} -DIMAGE=${AHORA_COM}.new -DLIMIT=${AHORA_DOS_SIZE_LIMIT}
            -P ${PROJECT_SOURCE_DIR}/cmake/check-size.cmake
    COMMAND ${CMAKE_COMMAND} -E rename ${AHORA_COM}.new ${AHORA_COM}
    DEPENDS ${dos_sources} ${dos_headers} ${PROJECT_SOURCE_DIR}/src/dos/com.ld
            ${PROJECT_SOURCE_DIR}/cmake/check-size.cmake
    COMMENT "Building the MS-DOS image AHORA.COM"
    VERBATIM COMMAND_EXPAND_LISTS)
  add_custom_target(ahora_dos ALL DEPENDS ${AHORA_COM})
endif()

# The texts that travel with AHORA.COM, as DOS reads text (CR LF): its manual and the licence.
if(AHORA_DOS_TARGET)
  set(AHORA_DOS_TXT ${CMAKE_CURRENT_BINARY_DIR}/dos-texts/AHORA.TXT)
  set(AHORA_LICENSE_TXT ${CMAKE_CURRENT_BINARY_DIR}/dos-texts/LICENSE.TXT)
  set(dos_text -DVERSION=${PROJECT_VERSION} -P ${PROJECT_SOURCE_DIR}/cmake/dos-text.cmake)
  add_custom_command(
    OUTPUT ${AHORA_DOS_TXT} ${AHORA_LICENSE_TXT}
    COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/man/ahora.txt.in -DOUT=${AHORA_DOS_TXT}
            ${dos_text}
    COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/LICENSE -DOUT=${AHORA_LICENSE_TXT}
            ${dos_text}
    DEPENDS ${PROJECT_SOURCE_DIR}/man/ahora.txt.in ${PROJECT_SOURCE_DIR}/LICENSE
            ${PROJECT_SOURCE_DIR}/cmake/dos-text.cmake
    COMMENT "Writing AHORA.TXT and LICENSE.TXT with CR LF line ends"
    VERBATIM)
  add_custom_target(ahora_dos_texts ALL DEPENDS ${AHORA_DOS_TXT} ${AHORA_LICENSE_TXT})
  # Every text that travels with the DOS and Windows programs, in the zip and the installers.
  set(AHORA_DOS_TEXTS ${AHORA_DOS_TXT} ${AHORA_LICENSE_TXT})
endif()
