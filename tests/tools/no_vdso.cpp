// Runs a command as a kernel without a vDSO (booted with vdso=0) starts it: at its exec, under
// ptrace, the AT_SYSINFO_EHDR and AT_SYSINFO entries of its auxiliary vector become AT_IGNORE,
// which every reader skips, so that its C library finds no vDSO and makes each clock call a
// system call.  The command then runs untraced, and this program ends as it ends (its status,
// or its signal).  Under QEMU's user mode the command is QEMU: QEMU itself then reads the host's
// clock by system calls.
//
// usage: no_vdso COMMAND [ARG...]
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <elf.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "no_vdso: %s: %s\n", what, std::strerror(errno));
  std::_Exit(125);
}

[[noreturn]] void refuse(const char* what) {
  std::fprintf(stderr, "no_vdso: %s\n", what);
  std::_Exit(125);
}

// Up to `capacity` bytes of the file at `path`; the count read.
std::size_t read_file(const char* path, unsigned char* bytes, std::size_t capacity) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    fail(path);
  }
  std::size_t size = 0;
  while (size < capacity) {
    const ssize_t got = read(fd, bytes + size, capacity - size);
    if (got < 0) {
      fail(path);
    }
    if (got == 0) {
      break;
    }
    size += static_cast<std::size_t>(got);
  }
  close(fd);
  return size;
}

// A word of the tracee's size (4 or 8 bytes) at `at`, in this machine's byte order, which is
// the tracee's: the kernel runs no program of the other order.
std::uint64_t word_at(const unsigned char* at, std::size_t word) {
  if (word == 4) {
    std::uint32_t value = 0;
    std::memcpy(&value, at, 4);
    return value;
  }
  std::uint64_t value = 0;
  std::memcpy(&value, at, 8);
  return value;
}

// Hides the vDSO from the stopped tracee `pid`, just after its exec.  The auxiliary vector lies
// on its stack above the environment; /proc/PID/auxv holds the same bytes, which are found in
// the stack mapping and changed there through /proc/PID/mem.
void hide_vdso(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/exe", static_cast<int>(pid));
  unsigned char ident[EI_NIDENT];
  if (read_file(path, ident, sizeof ident) != sizeof ident ||
      std::memcmp(ident, ELFMAG, SELFMAG) != 0) {
    refuse("the command is no ELF program");
  }
  const std::size_t word = ident[EI_CLASS] == ELFCLASS32 ? 4 : 8;

  static unsigned char auxv[4096];
  std::snprintf(path, sizeof path, "/proc/%d/auxv", static_cast<int>(pid));
  // Up to its AT_NULL entry: for a 32-bit program on a 64-bit kernel, the file may hold more.
  const std::size_t auxv_read = read_file(path, auxv, sizeof auxv);
  std::size_t auxv_size = 0;
  while (auxv_size + 2 * word <= auxv_read && word_at(auxv + auxv_size, word) != AT_NULL) {
    auxv_size += 2 * word;
  }
  auxv_size += 2 * word;
  if (auxv_size > auxv_read) {
    refuse("no end to the auxiliary vector");
  }

  // The stack mapping's bounds, from the line of /proc/PID/maps that ends in [stack].
  static char maps[65536];
  std::snprintf(path, sizeof path, "/proc/%d/maps", static_cast<int>(pid));
  const std::size_t maps_size =
      read_file(path, reinterpret_cast<unsigned char*>(maps), sizeof maps - 1);
  maps[maps_size] = '\0';
  unsigned long low = 0;
  unsigned long high = 0;
  for (char* line = maps; *line != '\0';) {
    char* const end = std::strchr(line, '\n');
    if (end != nullptr) {
      *end = '\0';
    }
    if (std::strstr(line, "[stack]") != nullptr) {
      std::sscanf(line, "%lx-%lx", &low, &high);
    }
    line = end == nullptr ? line + std::strlen(line) : end + 1;
  }
  if (high <= low || high - low > (64UL << 20)) {
    refuse("no stack mapping of a usable size");
  }

  static unsigned char stack[64 << 20];
  std::snprintf(path, sizeof path, "/proc/%d/mem", static_cast<int>(pid));
  const int mem = open(path, O_RDWR | O_CLOEXEC);
  if (mem < 0) {
    fail(path);
  }
  const std::size_t stack_size = high - low;
  if (pread(mem, stack, stack_size, static_cast<off_t>(low)) != static_cast<ssize_t>(stack_size)) {
    fail("the stack");
  }
  // The vector's one copy: no other part of the stack holds the same bytes.
  const unsigned char* found = nullptr;
  int copies = 0;
  for (std::size_t at = 0; at + auxv_size <= stack_size; at += word) {
    if (std::memcmp(stack + at, auxv, auxv_size) == 0) {
      found = stack + at;
      ++copies;
    }
  }
  if (copies != 1) {
    refuse("the auxiliary vector is not on the stack once");
  }
  for (std::size_t at = 0; at + 2 * word <= auxv_size; at += 2 * word) {
    const std::uint64_t type = word_at(auxv + at, word);
    if (type != AT_SYSINFO_EHDR && type != AT_SYSINFO) {
      continue;
    }
    unsigned char ignore[8] = {};
    const std::uint32_t narrow = AT_IGNORE;
    const std::uint64_t wide = AT_IGNORE;
    std::memcpy(ignore, word == 4 ? static_cast<const void*>(&narrow) : &wide, word);
    const auto place = static_cast<off_t>(low + static_cast<unsigned long>(found - stack) + at);
    if (pwrite(mem, ignore, word, place) != static_cast<ssize_t>(word)) {
      fail("the auxiliary vector");
    }
  }
  close(mem);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    refuse("usage: no_vdso COMMAND [ARG...]");
  }
  const pid_t pid = fork();
  if (pid < 0) {
    fail("fork");
  }
  if (pid == 0) {
    // The command does not outlive this program, which a time limit may kill.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
      fail("ptrace(PTRACE_TRACEME)");
    }
    execvp(argv[1], argv + 1);
    fail(argv[1]);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) {
    fail("waitpid");
  }
  if (!WIFSTOPPED(status) || WSTOPSIG(status) != SIGTRAP) {
    // The command did not start: its status, which says why (125 and a line, or 127).
    return WIFEXITED(status) ? WEXITSTATUS(status) : 125;
  }
  hide_vdso(pid);
  if (ptrace(PTRACE_DETACH, pid, nullptr, nullptr) != 0) {
    fail("ptrace(PTRACE_DETACH)");
  }
  if (waitpid(pid, &status, 0) != pid) {
    fail("waitpid");
  }
  if (WIFSIGNALED(status)) {
    std::signal(WTERMSIG(status), SIG_DFL);
    std::raise(WTERMSIG(status));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 125;
}
