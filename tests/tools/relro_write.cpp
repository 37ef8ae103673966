// A static program linked as static/ahora is, read-only relocations included, that touches its own
// PT_GNU_RELRO range after start, found from the program headers that the kernel hands it
// (AT_PHDR), not from the linker's symbols.  usage: relro_write read|first|last|page
//   read:  reads the range's first and last bytes, prints "read OFFSET SIZE" (the range's place in
//          the file's addresses, in hexadecimal) and exits 0;
//   page:  prints the page size that the kernel hands it (AT_PAGESZ), in decimal, and exits 0;
//   first, last: writes that byte of the range back as it is, prints "wrote" and exits 0, which
//          only a writable range allows: where the range is read-only, the write kills it
//          (SIGSEGV).
#include <cstddef>
#include <cstdint>

#include <elf.h>
#include <link.h>
#include <string.h>
#include <sys/auxv.h>
#include <unistd.h>

namespace {

void say(const char* text) {
  const std::size_t size = strlen(text);
  if (write(STDOUT_FILENO, text, size) != static_cast<ssize_t>(size)) {
    _exit(2);
  }
}

// `value` in hexadecimal, with 0x.
const char* hex(std::uintptr_t value, char (&out)[24]) {
  char* end = out + sizeof out - 1;
  *end = '\0';
  char* digit = end;
  do {
    *--digit = "0123456789abcdef"[value % 16];
    value /= 16;
  } while (value != 0);
  *--digit = 'x';
  *--digit = '0';
  return digit;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    return 2;
  }
  if (strcmp(argv[1], "page") == 0) {
    char digits[24];
    char* digit = digits + sizeof digits - 1;
    *digit = '\0';
    std::uintptr_t page = getauxval(AT_PAGESZ);
    do {
      *--digit = static_cast<char>('0' + page % 10);
      page /= 10;
    } while (page != 0);
    say(digit);
    say("\n");
    return 0;
  }
  // The program headers follow the ELF header at the start of the first segment, whose
  // address in the file is 0 in a position-independent program.
  const auto* headers = reinterpret_cast<const ElfW(Phdr)*>(getauxval(AT_PHDR));
  const std::size_t count = getauxval(AT_PHNUM);
  const auto* file = reinterpret_cast<const unsigned char*>(headers) - sizeof(ElfW(Ehdr));
  if (memcmp(file, ELFMAG, SELFMAG) != 0) {
    say("no ELF header before the program headers\n");
    return 2;
  }
  const ElfW(Phdr)* relro = nullptr;
  for (std::size_t i = 0; i < count; ++i) {
    if (headers[i].p_type == PT_GNU_RELRO) {
      relro = &headers[i];
    }
  }
  if (relro == nullptr || relro->p_memsz == 0) {
    say("no PT_GNU_RELRO\n");
    return 2;
  }
  auto* first = const_cast<unsigned char*>(file) + relro->p_vaddr;
  volatile unsigned char* const bytes[] = {first, first + relro->p_memsz - 1};
  if (strcmp(argv[1], "read") == 0) {
    unsigned char seen = bytes[0][0];
    seen = static_cast<unsigned char>(seen | bytes[1][0]);
    static_cast<void>(seen);
    char offset[24];
    char size[24];
    say("read ");
    say(hex(relro->p_vaddr, offset));
    say(" ");
    say(hex(relro->p_memsz, size));
    say("\n");
    return 0;
  }
  volatile unsigned char* const byte = bytes[strcmp(argv[1], "first") == 0 ? 0 : 1];
  *byte = *byte;
  say("wrote\n");
  return 0;
}
