// Runs a command under a seccomp filter: by default with statx(2) and memfd_create(2) refused
// (EPERM), as a container's policy may refuse them; with --interrupt-write=FD, every write(2) to
// FD answered EINTR, and with --interrupt-read=COUNT, every read(2) of COUNT bytes, as a filter or
// a tracer may answer them.  usage: seccomp_run [--interrupt-write=FD|--interrupt-read=COUNT]
// COMMAND [ARG...]
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The offset of the low 32 bits of a call's argument `index` in seccomp_data.
constexpr unsigned low_word(unsigned index) {
  return offsetof(seccomp_data, args) + 8 * index +
         (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? 0 : 4);
}

}  // namespace

int main(int argc, char** argv) {
  // The numbers of the native system calls; the programs under test are native, or run by a
  // native emulator whose own calls are the ones refused.
  sock_filter refuse[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_statx, 2, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_memfd_create, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
  };
  // Call `nr` answered EINTR where its argument `index` is `value`: patched below.
  sock_filter interrupt[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EINTR & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog filter = {sizeof refuse / sizeof refuse[0], refuse};
  const char* const option = argc > 1 ? argv[1] : "";
  const bool writes = std::strncmp(option, "--interrupt-write=", 18) == 0;
  const bool reads = std::strncmp(option, "--interrupt-read=", 17) == 0;
  if (writes || reads) {
    interrupt[1].k = writes ? SYS_write : SYS_read;
    interrupt[2].k = low_word(writes ? 0 : 2);  // the descriptor, or the count
    interrupt[3].k = static_cast<unsigned>(std::strtoul(std::strchr(option, '=') + 1, nullptr, 10));
    filter = {sizeof interrupt / sizeof interrupt[0], interrupt};
  }
  const int first = writes || reads ? 2 : 1;
  if (argc <= first) {
    std::fputs(
        "usage: seccomp_run [--interrupt-write=FD|--interrupt-read=COUNT] COMMAND [ARG...]\n",
        stderr);
    return 2;
  }
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) {
    std::perror("seccomp_run: cannot install the filter");
    return 125;
  }
  execvp(argv[first], argv + first);
  std::perror("seccomp_run: cannot run the command");
  return 127;
}
