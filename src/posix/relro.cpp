// The static program's read-only relocations.  A loader makes the range that the linker marks
// PT_GNU_RELRO (the GOT, .init_array, .dynamic, the relocated constants) read-only once it has
// relocated a program; musl's static start (rcrt1.o) relocates the program itself and leaves that
// range writable.  The static programs are linked with --wrap=main, so that the start calls this
// main first: it makes the range read-only, and then calls the program's own.  The range stays
// so until exit.  A program that cannot protect it does not run, as a loader would not run it.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <elf.h>
#include <link.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "report.hpp"

extern "C" {
// The program's ELF header, which the linker defines where the first segment maps it.
extern const ElfW(Ehdr) __ehdr_start;
int __real_main(int argc, char** argv, char** envp);
int __wrap_main(int argc, char** argv, char** envp);
}

namespace {

// The page-aligned bounds of the range in memory: its first page, and the end rounded down, as
// a loader rounds it (the linker pads the range to end on a page; a partial page would hold
// writable data).  Empty where the program has no such range.
struct Pages {
  std::uintptr_t start;
  std::uintptr_t end;
};

Pages relro_pages() {
  const auto* header = &__ehdr_start;
  const auto here = reinterpret_cast<std::uintptr_t>(header);
  const auto* program_headers = reinterpret_cast<const ElfW(Phdr)*>(
      reinterpret_cast<const unsigned char*>(header) + header->e_phoff);
  // The ELF header lies at the start of the segment that maps the file's first byte.
  std::uintptr_t bias = here;
  const ElfW(Phdr)* relro = nullptr;
  for (std::size_t i = 0; i < header->e_phnum; ++i) {
    const auto& segment = program_headers[i];
    if (segment.p_type == PT_LOAD && segment.p_offset == 0) {
      bias = here - segment.p_vaddr;
    } else if (segment.p_type == PT_GNU_RELRO) {
      relro = &segment;
    }
  }
  if (relro == nullptr) {
    return {0, 0};
  }
  const std::uintptr_t page = getauxval(AT_PAGESZ);
  const std::uintptr_t first = bias + relro->p_vaddr;
  return {first & ~(page - 1), (first + relro->p_memsz) & ~(page - 1)};
}

}  // namespace

int __wrap_main(int argc, char** argv, char** envp) {
  const Pages pages = relro_pages();
  if (pages.end > pages.start &&
      syscall(SYS_mprotect, pages.start, pages.end - pages.start, PROT_READ) != 0) {
    char line[DIAGNOSTIC_CAPACITY];
    const std::size_t size = format_diagnostic("cannot make the relocations read-only",
                                               std::strerror(errno), LineEnd::lf, line);
    syscall(SYS_write, STDERR_FILENO, line, size);
    return 1;
  }
  return __real_main(argc, argv, envp);
}
