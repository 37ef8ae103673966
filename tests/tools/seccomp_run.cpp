// Runs a command under a seccomp filter, as a container's policy or a tracer may set one:
//
//   (no option)               statx(2) and memfd_create(2) refused with EPERM
//   --refuse=CALL,...:ERRNO   each CALL (statx, fstat, fstat64, newfstatat, clock_gettime,
//                             gettimeofday, memfd_create) refused with ERRNO (EPERM or
//                             ENOSYS); a CALL that this machine's system calls lack is an error
//                             (status 2)
//   --interrupt-write=FD      every write(2) to FD answered EINTR
//   --interrupt-read=COUNT    every pread64(2) of COUNT bytes answered EINTR
//   --interrupt-close=FD      every close(2) of FD answered EINTR (the descriptor stays open)
//
// The options may be combined, with at most one --interrupt, the last.
// usage: seccomp_run [OPTION...] COMMAND [ARG...]
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <linux/audit.h>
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

// The calls that a filter names, in one system call numbering; -1 where it has no such call.
struct Numbers {
  std::uint32_t arch;  // seccomp_data.arch, AUDIT_ARCH_*; 0 for the native numbering
  long statx, fstat, fstat64, newfstatat, clock_gettime, clock_gettime64, gettimeofday;
  long memfd_create;
  long write, pread64, close;
};

constexpr long NONE = -1;

#ifdef SYS_fstat64
constexpr long NATIVE_FSTAT64 = SYS_fstat64;
#else
constexpr long NATIVE_FSTAT64 = NONE;
#endif
#ifdef SYS_newfstatat
constexpr long NATIVE_NEWFSTATAT = SYS_newfstatat;
#elif defined(SYS_fstatat64)
constexpr long NATIVE_NEWFSTATAT = SYS_fstatat64;
#else
constexpr long NATIVE_NEWFSTATAT = NONE;
#endif
#ifdef SYS_fstat
constexpr long NATIVE_FSTAT = SYS_fstat;
#else
constexpr long NATIVE_FSTAT = NONE;
#endif

// This machine's own calls, which an emulator's calls are too; on x86-64 also those of i386
// programs, which the kernel runs natively (its fstatat64 stands for newfstatat, and its
// clock_gettime64 goes with clock_gettime).
// The native numbering comes last, and takes every call that no section before it took.
const Numbers ABIS[] = {
#ifdef __x86_64__
    {AUDIT_ARCH_I386, 383, 108, 197, 300, 265, 403, 78, 356, 4, 180, 6},
#endif
    {0, SYS_statx, NATIVE_FSTAT, NATIVE_FSTAT64, NATIVE_NEWFSTATAT, SYS_clock_gettime, NONE,
     SYS_gettimeofday, SYS_memfd_create, SYS_write, SYS_pread64, SYS_close},
};

// The numbers of `name` in `abi`, at most two, or none.
int numbers_of(const Numbers& abi, std::string_view name, long (&numbers)[2]) {
  int count = 0;
  const auto take = [&](long number) {
    if (number != NONE) {
      numbers[count++] = number;
    }
  };
  if (name == "statx") {
    take(abi.statx);
  } else if (name == "fstat") {
    take(abi.fstat);
  } else if (name == "fstat64") {
    take(abi.fstat64);
  } else if (name == "newfstatat") {
    take(abi.newfstatat);
  } else if (name == "clock_gettime") {
    take(abi.clock_gettime);
    take(abi.clock_gettime64);
  } else if (name == "gettimeofday") {
    take(abi.gettimeofday);
  } else if (name == "memfd_create") {
    take(abi.memfd_create);
  } else if (name == "write") {
    take(abi.write);
  } else if (name == "pread64") {
    take(abi.pread64);
  } else if (name == "close") {
    take(abi.close);
  }
  return count;
}

[[noreturn]] void usage(const char* problem) {
  std::fprintf(stderr,
               "seccomp_run: %s\nusage: seccomp_run [--refuse=CALL,...:EPERM|ENOSYS] "
               "[--interrupt-write=FD|--interrupt-read=COUNT|--interrupt-close=FD] "
               "COMMAND [ARG...]\n",
               problem);
  std::exit(2);
}

}  // namespace

struct Refusal {
  std::string_view call;
  unsigned error;
};

int main(int argc, char** argv) {
  Refusal refusals[16];
  int refusal_count = 0;
  std::string_view interrupted;  // the call that --interrupt names, or empty
  unsigned argument = 0;         // the argument that it compares
  unsigned value = 0;            // with this value
  int first = 1;
  for (; first < argc && std::strncmp(argv[first], "--", 2) == 0; ++first) {
    const char* const option = argv[first];
    const char* const equals = std::strchr(option, '=');
    if (equals == nullptr) {
      usage("an option needs a value");
    }
    const std::string_view name(option, static_cast<std::size_t>(equals - option));
    if (name == "--refuse") {
      const char* const colon = std::strrchr(equals, ':');
      const unsigned error = colon == nullptr                     ? 0
                             : std::strcmp(colon, ":EPERM") == 0  ? EPERM
                             : std::strcmp(colon, ":ENOSYS") == 0 ? ENOSYS
                                                                  : 0;
      if (error == 0) {
        usage("--refuse ends in :EPERM or :ENOSYS");
      }
      for (const char* call = equals + 1; call < colon;) {
        const char* const end = std::find(call, colon, ',');
        const std::string_view call_name(call, static_cast<std::size_t>(end - call));
        bool known = false;
        for (const Numbers& abi : ABIS) {
          long numbers[2];
          known = known || numbers_of(abi, call_name, numbers) > 0;
        }
        if (!known || refusal_count == 16) {
          std::fprintf(stderr, "seccomp_run: no system call %.*s here\n",
                       static_cast<int>(call_name.size()), call_name.data());
          return 2;
        }
        refusals[refusal_count++] = {call_name, error};
        call = end == colon ? end : end + 1;
      }
      continue;
    }
    if (!interrupted.empty()) {
      usage("one --interrupt at most");
    }
    if (name == "--interrupt-write") {
      interrupted = "write";
    } else if (name == "--interrupt-read") {
      interrupted = "pread64";
      argument = 2;  // the count
    } else if (name == "--interrupt-close") {
      interrupted = "close";
    } else {
      usage("no such option");
    }
    value = static_cast<unsigned>(std::strtoul(equals + 1, nullptr, 10));
  }
  if (first >= argc) {
    usage("no command");
  }
  if (refusal_count == 0 && interrupted.empty()) {
    refusals[refusal_count++] = {"statx", EPERM};
    refusals[refusal_count++] = {"memfd_create", EPERM};
  }

  // One section for each numbering, chosen by seccomp_data.arch; a call of any other is allowed.
  sock_filter program[256];
  unsigned length = 0;
  const auto add = [&](sock_filter statement) {
    if (length == sizeof program / sizeof program[0]) {
      usage("too many rules");
    }
    program[length++] = statement;
  };
  constexpr sock_filter allow = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
  for (const Numbers& abi : ABIS) {
    const unsigned check = length + 1;
    if (abi.arch != 0) {
      add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
      add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, abi.arch, 0, 0));  // past the section: patched
    }
    add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    for (int i = 0; i < refusal_count; ++i) {
      long numbers[2];
      const int count = numbers_of(abi, refusals[i].call, numbers);
      for (int j = 0; j < count; ++j) {
        add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(numbers[j]), 0, 1));
        add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (refusals[i].error & SECCOMP_RET_DATA)));
      }
    }
    long numbers[2];
    if (!interrupted.empty() && numbers_of(abi, interrupted, numbers) == 1) {
      // The call answered EINTR where its argument `argument` is `value`.
      add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(numbers[0]), 0, 3));
      add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, low_word(argument)));
      add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 0, 1));
      add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EINTR & SECCOMP_RET_DATA)));
    }
    add(allow);
    if (abi.arch != 0) {
      program[check].jf = static_cast<unsigned char>(length - check - 1);
    }
  }
  const sock_fprog filter = {static_cast<unsigned short>(length), program};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) {
    std::perror("seccomp_run: cannot install the filter");
    return 125;
  }
  execvp(argv[first], argv + first);
  std::perror("seccomp_run: cannot run the command");
  return 127;
}
