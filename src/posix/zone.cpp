// The zone of every POSIX program: TZ read once in the GNU C library's order, and a zone file
// checked, then handed to the C library as a private copy of the bytes that passed the check.
#include "zone.hpp"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <ctime>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// ---- The zone file format (RFC 8536) ----

// magic "TZif", version, 15 reserved bytes, then six 32-bit big-endian counts.
constexpr std::size_t HEADER_SIZE = 44;

struct Counts {
  std::uint32_t isut;
  std::uint32_t isstd;
  std::uint32_t leap;
  std::uint32_t time;
  std::uint32_t type;
  std::uint32_t chars;
};

std::uint32_t read_32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) << 24U | static_cast<std::uint32_t>(p[1]) << 16U |
         static_cast<std::uint32_t>(p[2]) << 8U | p[3];
}

bool has_magic(const unsigned char* p) {
  return p[0] == 'T' && p[1] == 'Z' && p[2] == 'i' && p[3] == 'f';
}

Counts read_counts(const unsigned char* header) {
  return {read_32(header + 20), read_32(header + 24), read_32(header + 28),
          read_32(header + 32), read_32(header + 36), read_32(header + 40)};
}

// The size of the data block that `counts` announce, with times of `time_size` bytes, when it fits
// in `room` bytes.  Each count is bounded before it is multiplied, so nothing overflows.
bool data_size(const Counts& counts, std::size_t time_size, std::size_t room, std::size_t& size) {
  const std::uint32_t numbers[] = {counts.time, counts.type,  counts.chars,
                                   counts.leap, counts.isstd, counts.isut};
  const std::size_t widths[] = {time_size + 1, 6, 1, time_size + 4, 1, 1};
  size = 0;
  for (std::size_t i = 0; i < 6; ++i) {
    if (numbers[i] > (room - size) / widths[i]) {
      return false;
    }
    size += numbers[i] * widths[i];
  }
  return true;
}

// ---- POSIX TZ rules ----

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool take(const char*& p, const char* end, char c) {
  if (p == end || *p != c) {
    return false;
  }
  ++p;
  return true;
}

// Three or more letters, or three or more letters, digits, '+' and '-' between '<' and '>'.
bool take_name(const char*& p, const char* end) {
  const bool quoted = p != end && *p == '<';
  const char* const start = quoted ? p + 1 : p;
  const char* q = start;
  while (q != end && (is_letter(*q) || (quoted && (is_digit(*q) || *q == '+' || *q == '-')))) {
    ++q;
  }
  if (q - start < 3 || (quoted && !take(q, end, '>'))) {
    return false;
  }
  p = q;
  return true;
}

// A decimal of 1 to `digits` digits, from `least` to `most`.
bool take_number(const char*& p, const char* end, int digits, int least, int most) {
  int value = 0;
  int taken = 0;
  for (; p != end && is_digit(*p); ++p, ++taken) {
    if (taken == digits) {
      return false;
    }
    value = value * 10 + (*p - '0');
  }
  return taken > 0 && value >= least && value <= most;
}

// [+|-]hh[:mm[:ss]] with at most `hours` hours; minutes and seconds 0 to 59.
bool take_clock(const char*& p, const char* end, int hour_digits, int hours) {
  if (p != end && (*p == '+' || *p == '-')) {
    ++p;
  }
  if (!take_number(p, end, hour_digits, 0, hours)) {
    return false;
  }
  for (int field = 0; field < 2 && take(p, end, ':'); ++field) {
    if (!take_number(p, end, 2, 0, 59)) {
      return false;
    }
  }
  return true;
}

// Jn (1 to 365, never a 29 February), n (0 to 365), or Mm.w.d.
bool take_date(const char*& p, const char* end) {
  if (take(p, end, 'J')) {
    return take_number(p, end, 3, 1, 365);
  }
  if (take(p, end, 'M')) {
    return take_number(p, end, 2, 1, 12) && take(p, end, '.') && take_number(p, end, 1, 1, 5) &&
           take(p, end, '.') && take_number(p, end, 1, 0, 6);
  }
  return take_number(p, end, 3, 0, 365);
}

// All of these in every sound file's check: the transitions' type indices, a word at a time.
// With `limit` at most 128, adding 128 - limit to a byte below 128 sets its top bit exactly when
// the byte is `limit` or more; a byte of 128 or more has its top bit already, and any carry that
// it makes into its neighbour comes only where the answer is already no.
bool all_below(const unsigned char* bytes, std::size_t count, std::uint32_t limit) {
  using Word = std::uintptr_t;
  constexpr Word ones = ~Word{0} / 255;
  std::size_t i = 0;
  if (limit <= 128) {
    const Word add = ones * (128 - limit);
    for (; count - i >= sizeof(Word); i += sizeof(Word)) {
      Word word = 0;
      __builtin_memcpy(&word, bytes + i, sizeof word);
      if ((((word + add) | word) & ones * 128) != 0) {
        return false;
      }
    }
  }
  for (; i < count; ++i) {
    if (bytes[i] >= limit) {
      return false;
    }
  }
  return true;
}

// ---- Handing the zone to the C library ----
//
// Files are opened, read and copied through syscall(2): in a dynamically linked program each C
// library function that it imports costs some 700 instructions of binding at every start, more
// than the whole check of a zone file.  The environment is read and changed through environ for
// the same reason.

constexpr char ZONE_DIRECTORY[] = "/usr/share/zoneinfo";  // glibc's, where TZDIR is not set
constexpr char SYSTEM_ZONE[] = "/etc/localtime";
// glibc's dates for a rule with summer time and no dates, when no posixrules file says otherwise.
constexpr char DEFAULT_DATES[] = ",M3.2.0,M11.1.0";
constexpr char UTC_RULE[] = "UTC0";

// Larger than any zone file that tzdata makes (a few KiB); a larger file is taken as unreadable.
constexpr std::size_t FILE_CAPACITY = std::size_t{256} * 1024;
unsigned char file_bytes[FILE_CAPACITY];

// "TZ=" and the value that both C libraries read alike: ":" and a path, or a rule.
constexpr std::size_t ENTRY_CAPACITY = 4096 + sizeof DEFAULT_DATES;
char entry[ENTRY_CAPACITY] = "TZ=";

// Where TZ was not set: the environment with `entry` added, up to this many variables.
constexpr std::size_t ENVIRONMENT_CAPACITY = 4096;
char* environment[ENVIRONMENT_CAPACITY];

// Appends `text` (to its NUL) to `entry` at `length`; false when it does not fit.
bool append(std::size_t& length, const char* text) {
  for (; *text != '\0'; ++text) {
    if (length + 1 >= ENTRY_CAPACITY) {
      return false;
    }
    entry[length++] = *text;
  }
  entry[length] = '\0';
  return true;
}

// The value of the first `name`=... in `variable`, or nullptr.
const char* value_of(const char* variable, const char* name) {
  for (; *name != '\0'; ++name, ++variable) {
    if (*variable != *name) {
      return nullptr;
    }
  }
  return *variable == '=' ? variable + 1 : nullptr;
}

int open_file(const char* path, int flags) {
  return static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, flags | O_CLOEXEC | O_NOCTTY));
}

// The kernel's struct statx as far as stx_mode; its layout is the same on every architecture.
struct FileStatus {
  std::uint32_t mask;
  std::uint32_t block_size;
  std::uint32_t attributes[2];
  std::uint32_t links;
  std::uint32_t user;
  std::uint32_t group;
  std::uint16_t mode;
  unsigned char rest[226];
};
static_assert(sizeof(FileStatus) == 256, "struct statx is 256 bytes");

// Whether `fd` is a regular file.  A kernel older than statx (Linux 4.11) gives no answer, and
// there only a file that can seek is taken: a FIFO, a pipe or a terminal cannot.
bool is_regular(int fd) {
  constexpr unsigned type_wanted = 1;  // STATX_TYPE, which musl 1.2.3 does not define
  FileStatus status;                   // filled by the kernel; read only where statx succeeded
  if (syscall(SYS_statx, fd, "", AT_EMPTY_PATH, type_wanted, &status) == 0) {
    return (status.mask & type_wanted) != 0 && S_ISREG(status.mode);
  }
  return errno == ENOSYS && syscall(SYS_lseek, fd, 0, SEEK_CUR) == 0;
}

// The whole regular file at `path` in file_bytes.  Opened without blocking, so that a FIFO or a
// device is refused at once rather than waited on.
bool read_regular_file(const char* path, std::size_t& size) {
  const int fd = open_file(path, O_RDONLY | O_NONBLOCK);
  if (fd < 0) {
    return false;
  }
  bool whole = is_regular(fd);
  size = 0;
  while (whole) {
    const long got = syscall(SYS_read, fd, file_bytes + size, FILE_CAPACITY - size);
    if (got <= 0 || static_cast<std::size_t>(got) == FILE_CAPACITY - size) {
      whole = got == 0;
      break;
    }
    size += static_cast<std::size_t>(got);
  }
  (void)close(fd);
  return whole;
}

// The first `size` bytes of file_bytes in a file of their own that nothing else can change, its
// name put in `entry` after "TZ=:": the C library then reads the very bytes that were checked.
// Its descriptor, or -1 where there is no such file or /proc does not show it.
int put_private_copy(std::size_t size) {
  const int fd = static_cast<int>(syscall(SYS_memfd_create, "zone", MFD_CLOEXEC));
  if (fd < 0) {
    return -1;
  }
  char name[32] = "/proc/self/fd/";
  std::size_t length = sizeof "/proc/self/fd/" - 1;
  char reversed[12];
  std::size_t digits = 0;
  for (auto value = static_cast<unsigned>(fd); digits == 0 || value != 0; value /= 10) {
    reversed[digits++] = static_cast<char>('0' + value % 10);
  }
  while (digits != 0) {
    name[length++] = reversed[--digits];
  }
  name[length] = '\0';
  // Where /proc is mounted, the name opens the copy itself: the descriptor is this process's.
  const int shown = write(fd, file_bytes, size) == static_cast<ssize_t>(size)
                        ? open_file(name, O_RDONLY | O_NONBLOCK)
                        : -1;
  if (shown >= 0) {
    (void)close(shown);
  }
  length = 4;
  if (shown < 0 || !append(length, name)) {
    (void)close(fd);
    return -1;
  }
  return fd;
}

// The zone file that `name` gives, as glibc finds it: a path, or a name under `directory` (TZDIR,
// or the system's zone directory).  On success `entry` holds its ":" value and `copy` the
// descriptor of the private copy, or -1 where the value is the path itself.
bool put_zone_file(const char* name, const char* directory, int& copy) {
  std::size_t length = 3;
  bool fits = append(length, ":");
  if (*name != '/') {
    fits =
        append(length, directory == nullptr || *directory == '\0' ? ZONE_DIRECTORY : directory) &&
        append(length, "/");
  }
  std::size_t size = 0;
  if (!fits || !append(length, name) || !read_regular_file(entry + 4, size) ||
      !tzif_is_sound(file_bytes, size)) {
    return false;
  }
  copy = put_private_copy(size);  // else the path itself, which the C library opens once more
  return true;
}

// `name` as a rule, with glibc's dates where it gives none; UTC where it is no rule.
void put_rule(const char* name) {
  const char* end = name;
  while (*end != '\0') {
    ++end;
  }
  bool needs_dates = false;
  std::size_t length = 3;
  if (!posix_rule_is_sound(name, end, needs_dates) || !append(length, name) ||
      (needs_dates && !append(length, DEFAULT_DATES))) {
    length = 3;
    (void)append(length, UTC_RULE);
  }
}

}  // namespace

bool tzif_is_sound(const unsigned char* bytes, std::size_t size) {
  // Version 2 or later: both C libraries read the 64-bit block, skipping the first by its counts.
  std::size_t first_size = 0;
  if (size < HEADER_SIZE || !has_magic(bytes) || bytes[4] < '2' ||
      !data_size(read_counts(bytes), 4, size - HEADER_SIZE, first_size)) {
    return false;
  }
  const unsigned char* const header = bytes + HEADER_SIZE + first_size;
  std::size_t room = size - HEADER_SIZE - first_size;
  if (room < HEADER_SIZE || !has_magic(header)) {
    return false;
  }
  room -= HEADER_SIZE;
  const Counts counts = read_counts(header);
  std::size_t data = 0;
  if (counts.type == 0 || counts.chars == 0 || (counts.isstd != 0 && counts.isstd != counts.type) ||
      (counts.isut != 0 && counts.isut != counts.type) || !data_size(counts, 8, room, data)) {
    return false;
  }
  const unsigned char* const indices = header + HEADER_SIZE + std::size_t{8} * counts.time;
  if (counts.type < 256 && !all_below(indices, counts.time, counts.type)) {
    return false;
  }
  const unsigned char* const types = indices + counts.time;
  const unsigned char* const designations = types + std::size_t{6} * counts.type;
  for (const unsigned char* type = types; type != designations; type += 6) {
    if (read_32(type) == 0x80000000U || type[4] > 1 || type[5] >= counts.chars) {
      return false;
    }
  }
  if (designations[counts.chars - 1] != '\0') {
    return false;
  }
  // The footer: a rule between two line feeds, or nothing, and then the end of the file.
  const unsigned char* const footer = header + HEADER_SIZE + data;
  const unsigned char* const end = bytes + size;
  if (end - footer < 2 || footer[0] != '\n' || end[-1] != '\n') {
    return false;
  }
  const char* const rule = reinterpret_cast<const char*>(footer + 1);
  const char* const rule_end = reinterpret_cast<const char*>(end - 1);
  bool needs_dates = false;
  return rule == rule_end || (posix_rule_is_sound(rule, rule_end, needs_dates) && !needs_dates);
}

bool posix_rule_is_sound(const char* text, const char* end, bool& needs_dates) {
  needs_dates = false;
  const char* p = text;
  if (!take_name(p, end) || !take_clock(p, end, 2, 24)) {
    return false;
  }
  if (p == end) {
    return true;
  }
  if (!take_name(p, end) || (p != end && *p != ',' && !take_clock(p, end, 2, 24))) {
    return false;
  }
  if (p == end) {
    needs_dates = true;
    return true;
  }
  for (int change = 0; change < 2; ++change) {
    if (!take(p, end, ',') || !take_date(p, end) ||
        (take(p, end, '/') && !take_clock(p, end, 3, 167))) {
      return false;
    }
  }
  return p == end;
}

void settle_zone() {
  static bool settled = false;
  if (settled) {
    return;
  }
  settled = true;

  char** tz_variable = nullptr;
  const char* tz = nullptr;
  const char* directory = nullptr;
  std::size_t count = 0;
  for (char** variable = environ; variable != nullptr && variable[count] != nullptr; ++count) {
    if (tz == nullptr && (tz = value_of(variable[count], "TZ")) != nullptr) {
      tz_variable = variable + count;
    }
    if (directory == nullptr) {
      directory = value_of(variable[count], "TZDIR");
    }
  }

  // glibc's order: no TZ is the system's zone, an empty one UTC's file; a leading ':' is dropped;
  // the value is a zone file if it names one, else a rule, else UTC.
  const char* name = tz == nullptr ? SYSTEM_ZONE : *tz == '\0' ? "Universal" : tz;
  if (*name == ':') {
    ++name;
  }
  int copy = -1;
  if (*name == '\0' || !put_zone_file(name, directory, copy)) {
    put_rule(name);
  }

  if (tz_variable != nullptr) {
    *tz_variable = entry;
  } else if (count + 2 <= ENVIRONMENT_CAPACITY) {
    for (std::size_t i = 0; i < count; ++i) {
      environment[i] = environ[i];
    }
    environment[count] = entry;
    environment[count + 1] = nullptr;
    environ = environment;
  }
  // The C library reads the zone now, while the copy is open, even where something in the process
  // had it read TZ before.  Every later conversion keeps what it read.
  tzset();
  if (copy >= 0) {
    (void)close(copy);
  }
}
