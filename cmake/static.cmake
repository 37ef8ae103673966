# static/ahora: the portable core and the POSIX layer linked with musl (Debian's musl-dev) into a
# static, position-independent program that needs no loader and no library, for the build's own
# Linux architecture (the host's, or a cross build's).  The program reads the zone itself and asks
# the C library for no locale, no name service and no loading, so it needs no file at run time but
# the zone files.  libstdc++'s headers are configured for glibc, so these objects take the thin
# C++ headers of src/include over musl's C headers.  Where a release has no musl for an
# architecture (riscv64 on Debian 12), that architecture has no static program: the other C
# library there, glibc 2.36, has no static-pie start file for it (rcrt1.o).
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/require.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/manual.cmake)
include(CheckCXXSourceCompiles)

option(AHORA_STATIC "Build static/ahora, linked with musl where its musl-dev is installed" OFF)

# ahora_musl_triplet(VAR TRIPLET): the name of the folders of Debian's musl for the multiarch
# TRIPLET: the GNU triplet's with musl for gnu, i386 for every i?86, and no ABI suffix on mips64el
# (x86_64-linux-musl, arm-linux-musleabihf, mips64el-linux-musl).
function(ahora_musl_triplet var triplet)
  string(REGEX REPLACE "-gnu(abi64)?$" "-musl" musl ${triplet})
  string(REGEX REPLACE "-gnueabi" "-musleabi" musl ${musl})
  string(REGEX REPLACE "^i[3-6]86-" "i386-" musl ${musl})
  set(${var} ${musl} PARENT_SCOPE)
endfunction()

# The sanitizer runtimes need glibc; that build leaves the static program out.
set(AHORA_STATIC_TARGET OFF)
if(AHORA_STATIC AND NOT WIN32 AND CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT AHORA_SANITIZE
   AND CMAKE_LIBRARY_ARCHITECTURE)
  ahora_musl_triplet(musl_triplet ${CMAKE_LIBRARY_ARCHITECTURE})
  find_path(AHORA_MUSL_INCLUDE_DIR time.h PATHS /usr/include/${musl_triplet} NO_DEFAULT_PATH
            NO_CMAKE_FIND_ROOT_PATH)
  find_path(AHORA_MUSL_LIBRARY_DIR rcrt1.o PATHS /usr/lib/${musl_triplet} NO_DEFAULT_PATH
            NO_CMAKE_FIND_ROOT_PATH)
  if(AHORA_MUSL_INCLUDE_DIR AND AHORA_MUSL_LIBRARY_DIR)
    set(AHORA_STATIC_TARGET ON)
  endif()
  ahora_require(${AHORA_STATIC_TARGET} "musl-dev for ${musl_triplet}" static/ahora)
  ahora_receive(AHORA_CORE_SOURCES AHORA_POSIX_SOURCES AHORA_ZONE_BUFFER_SOURCE
                AHORA_HARDENING_OPTIONS)
endif()

if(AHORA_STATIC_TARGET)
  # The compiler's own files: its headers (stdarg.h, the intrinsics), which come after musl's as
  # musl-gcc orders them, the start files that frame the program, and libgcc.
  function(ahora_compiler_file var option)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${option} OUTPUT_VARIABLE path
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(${var} ${path} PARENT_SCOPE)
  endfunction()
  ahora_compiler_file(compiler_include -print-file-name=include)
  ahora_compiler_file(crtbegin -print-file-name=crtbeginS.o)
  ahora_compiler_file(crtend -print-file-name=crtendS.o)
  ahora_compiler_file(libgcc -print-libgcc-file-name)

  set(musl_compile_options -fPIE -nostdinc)
  set(musl_check_flags "-fPIE -nostdinc")
  foreach(dir ${PROJECT_SOURCE_DIR}/src/include ${AHORA_MUSL_INCLUDE_DIR} ${compiler_include})
    list(APPEND musl_compile_options "SHELL:-isystem ${dir}")
    string(APPEND musl_check_flags " -isystem ${dir}")
  endforeach()
  # rcrt1.o relocates the program itself before anything else runs: static-pie needs no loader.
  # The drivers of some targets (ARM, MIPS) take -static-pie for -pie and name a loader: the
  # linker's own options for it, which GCC's -static-pie gives where it knows it, say no loader.
  # musl's start files carry the debug information of Debian's build of musl, its paths included.
  # src/posix/relro.ld links the constants inside the read-only relocations: a page fault less.
  set(musl_link_options -nostdlib -static-pie -Wl,--no-dynamic-linker,-z,text
      -Wl,-z,relro,-z,now -Wl,--strip-debug -Wl,-T,${PROJECT_SOURCE_DIR}/src/posix/relro.ld
      ${AHORA_MUSL_LIBRARY_DIR}/rcrt1.o ${AHORA_MUSL_LIBRARY_DIR}/crti.o ${crtbegin})
  # libc.a and libgcc call each other (ARM's libgcc raises SIGFPE on a division by zero).
  set(musl_link_tail -Wl,--start-group ${AHORA_MUSL_LIBRARY_DIR}/libc.a ${libgcc}
      -Wl,--end-group ${crtend} ${AHORA_MUSL_LIBRARY_DIR}/crtn.o)

  # The whole link, start files to libc.a, must work before any target relies on it.
  set(CMAKE_REQUIRED_FLAGS ${musl_check_flags})
  set(CMAKE_REQUIRED_LINK_OPTIONS ${musl_link_options})
  set(CMAKE_REQUIRED_LIBRARIES ${musl_link_tail})
  check_cxx_source_compiles(
    "#include <ctime>\nint main() { return std::time(nullptr) == 0 ? 1 : 0; }"
    AHORA_MUSL_STATIC_PIE_LINKS)
  unset(CMAKE_REQUIRED_FLAGS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  unset(CMAKE_REQUIRED_LIBRARIES)
  ahora_require("${AHORA_MUSL_STATIC_PIE_LINKS}"
                "A compiler that links a static-pie program with musl" static/ahora)
  if(NOT AHORA_MUSL_STATIC_PIE_LINKS)
    set(AHORA_STATIC_TARGET OFF)
  endif()
endif()

if(AHORA_STATIC_TARGET)
  # What every program linked with musl takes: its headers, start files and libraries, and the
  # host program's hardening (musl has no _FORTIFY_SOURCE).
  add_library(ahora_musl INTERFACE)
  target_compile_options(ahora_musl INTERFACE ${musl_compile_options} ${AHORA_HARDENING_OPTIONS})
  target_link_options(ahora_musl INTERFACE ${musl_link_options})
  set_property(TARGET ahora_musl PROPERTY INTERFACE_LINK_DEPENDS
               ${PROJECT_SOURCE_DIR}/src/posix/relro.ld)
  # The zone buffer as a library right after musl's: among the program's objects, its 256 KiB
  # would lie between their data and musl's, which start-up writes, and cost a page fault more.
  list(FIND musl_link_tail ${AHORA_MUSL_LIBRARY_DIR}/libc.a libc_index)
  math(EXPR after_libc "${libc_index} + 1")
  list(INSERT musl_link_tail ${after_libc} ahora_static_zone_buffer)
  target_link_libraries(ahora_musl INTERFACE ${musl_link_tail})

  # These targets take -fPIE and -static-pie from ahora_musl, not CMake's position-independent
  # code: its -pie, last on the link line, would undo -static-pie.
  function(ahora_static_pie target)
    set_property(TARGET ${target} PROPERTY POSITION_INDEPENDENT_CODE)
  endfunction()
  add_library(ahora_static_zone_buffer STATIC ${AHORA_ZONE_BUFFER_SOURCE})
  target_compile_options(ahora_static_zone_buffer PRIVATE ${musl_compile_options}
                                                          ${AHORA_HARDENING_OPTIONS})
  ahora_static_pie(ahora_static_zone_buffer)

  # The read-only relocations of every static program (src/posix/relro.cpp): musl's start calls
  # its main, which protects the range and then calls the program's.  The tests' programs that
  # check the protection link it too.
  add_library(ahora_static_relro STATIC src/posix/relro.cpp)
  target_link_libraries(ahora_static_relro PUBLIC ahora_core ahora_musl)
  target_link_options(ahora_static_relro INTERFACE -Wl,--wrap=main)
  ahora_static_pie(ahora_static_relro)

  # The objects of static/ahora, which the tests link again with a clock that they set (that
  # clock wraps the program's calls to clock_gettime, and then reads src/posix/musl_clock.cpp's).
  set(static_sources ${AHORA_CORE_SOURCES} ${AHORA_POSIX_SOURCES} src/posix/musl_clock.cpp)
  list(REMOVE_ITEM static_sources ${AHORA_ZONE_BUFFER_SOURCE})
  add_library(ahora_static_objects OBJECT ${static_sources})
  target_link_libraries(ahora_static_objects PUBLIC ahora_core ahora_musl ahora_static_relro)
  ahora_static_pie(ahora_static_objects)
  # lint.tidy reads the host program's compile commands, not these.
  set_target_properties(ahora_static_objects ahora_static_zone_buffer ahora_static_relro
                        PROPERTIES EXPORT_COMPILE_COMMANDS OFF)

  add_executable(ahora_static)
  target_link_libraries(ahora_static PRIVATE ahora_static_objects)
  ahora_static_pie(ahora_static)
  set_target_properties(ahora_static PROPERTIES OUTPUT_NAME ahora
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/static/unstripped)
  # static/ahora, the program that ships and that the tests run: stripped as dh_strip strips the
  # Debian package's program.  The linked one keeps its symbols for static.linkage to read.
  set(AHORA_STATIC_PROGRAM ${CMAKE_CURRENT_BINARY_DIR}/static/ahora)
  add_custom_command(
    OUTPUT ${AHORA_STATIC_PROGRAM}
    COMMAND ${CMAKE_STRIP} --remove-section=.comment --remove-section=.note --strip-unneeded
            -o ${AHORA_STATIC_PROGRAM} $<TARGET_FILE:ahora_static>
    DEPENDS ahora_static
    COMMENT "Stripping static/ahora"
    VERBATIM)
  add_custom_target(ahora_static_stripped ALL DEPENDS ${AHORA_STATIC_PROGRAM})

  # The benchmark's units, linked as static/ahora is and built on request (bench/run.sh): an
  # empty process, and the floor that reads the local time through musl.
  foreach(program IN ITEMS empty floor)
    add_executable(bench_${program}_static EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/bench/${program}.cpp)
    target_link_libraries(bench_${program}_static PRIVATE ahora_musl)
    ahora_static_pie(bench_${program}_static)
    set_target_properties(bench_${program}_static PROPERTIES EXPORT_COMPILE_COMMANDS OFF)
  endforeach()
endif()

# The release archive of the static program, named by the machine that `uname -m` prints where it
# runs (the toolchain files' CMAKE_SYSTEM_PROCESSOR): one file for any Linux of that machine.
if(AHORA_STATIC_TARGET)
  include(${CMAKE_CURRENT_LIST_DIR}/release.cmake)
endif()
if(AHORA_STATIC_TARGET AND AHORA_ARCHIVE_COMMAND)
  set(machine ${CMAKE_SYSTEM_PROCESSOR})
  # What the read-me calls the machine, and the other names that `uname -m` gives where it runs.
  set(names_x86_64 "x86-64 (64-bit PC)" "")
  set(names_aarch64 "64-bit ARM" "")
  set(names_armv5tel "32-bit ARM, ARMv5TE or later" " (or armv6l, armv7l, armv8l)")
  set(names_armv7l "32-bit ARM, ARMv7 or later with a floating-point unit" " (or armv8l)")
  set(names_i686 "32-bit PC, a Pentium Pro or later" " (or x86_64, running 32-bit programs)")
  set(names_mips64 "64-bit little-endian MIPS" "")
  set(names_mips "32-bit little-endian MIPS" "")
  set(names_ppc64le "64-bit little-endian POWER8 or later" "")
  set(names_riscv64 "64-bit RISC-V (RV64GC)" "")
  set(names_s390x "IBM Z" "")
  if(NOT DEFINED names_${machine})
    message(FATAL_ERROR "static/ahora: no read-me words for the machine ${machine}")
  endif()
  list(GET names_${machine} 0 words)
  list(GET names_${machine} 1 also)
  set(title "ahora for Linux on ${words}")
  string(LENGTH "${title}" length)
  string(REPEAT "=" ${length} rule)
  set(AHORA_STATIC_README ${PROJECT_BINARY_DIR}/README.static)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/README.static.in ${AHORA_STATIC_README} @ONLY)

  set(tarball_top ahora-${PROJECT_VERSION}-linux-${machine})
  set(AHORA_STATIC_TARBALL ${AHORA_RELEASE_DIR}/${tarball_top}.tar.gz)
  # In the archive's order, by name: NAME=FILE.
  set(AHORA_STATIC_TARBALL_FILES ${tarball_top}/LICENSE=${PROJECT_SOURCE_DIR}/LICENSE
      ${tarball_top}/README=${AHORA_STATIC_README}
      ${tarball_top}/ahora=${AHORA_STATIC_PROGRAM}
      ${tarball_top}/ahora.1=${AHORA_MANUAL}
      ${tarball_top}/ahora.es.1=${AHORA_MANUAL_ES})
  add_custom_command(
    OUTPUT ${AHORA_STATIC_TARBALL}
    COMMAND ${AHORA_ARCHIVE_COMMAND} ${AHORA_STATIC_TARBALL} ${AHORA_SOURCE_DATE_EPOCH}
            ${AHORA_STATIC_TARBALL_FILES}
    DEPENDS ahora_static_stripped ${AHORA_STATIC_PROGRAM} ${AHORA_MANUALS}
            ${PROJECT_SOURCE_DIR}/LICENSE ${AHORA_STATIC_README} ${AHORA_ARCHIVE_DEPENDS}
    COMMENT "Packing static/ahora, its manual pages, a read-me and the licence into the tarball"
    VERBATIM)
  add_custom_target(ahora_static_tarball ALL DEPENDS ${AHORA_STATIC_TARBALL})
  ahora_release_artefact(${AHORA_STATIC_TARBALL} DEPENDS ahora_static_tarball)
endif()
