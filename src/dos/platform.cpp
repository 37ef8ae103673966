// The MS-DOS layer: Get System Date and Get System Time, and Write and Close on the handles.
#include "../platform.hpp"

#include "dos.hpp"

namespace {

constexpr std::uint16_t STDOUT_HANDLE = 1;
constexpr std::uint16_t STDERR_HANDLE = 2;

// Why the last write or close failed.
const char* last_failure = nullptr;

constexpr std::uint8_t high(std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); }
constexpr std::uint8_t low(std::uint16_t v) { return static_cast<std::uint8_t>(v & 0xFFU); }

// Write to handle (40h): every byte, or false.
bool write_handle(std::uint16_t handle, const char* bytes, std::size_t size) {
  // The image lives in one 64 KiB segment, so an offset is the whole address.
  Registers regs{0, handle, static_cast<std::uint16_t>(size),
                 static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(bytes))};
  const bool failed = dos_call(0x40, regs);
  if (failed || regs.ax < size) {
    last_failure = failed ? "DOS error" : "disk full";  // a short write: the disk is full
    return false;
  }
  return true;
}

}  // namespace

// Get System Date (2Ah): CX year, DH month, DL day.  A service that did nothing leaves year 0,
// which read_clock refuses.
bool request_date(ClockDate& date) {
  Registers regs{0, 0, 0, 0};
  dos_call(0x2A, regs);
  date.year = regs.cx;
  date.month = high(regs.dx);
  date.day = low(regs.dx);
  return true;
}

// Get System Time (2Ch): CH hour, CL minute, DH second, DL hundredths (not used).  A service that
// did nothing leaves hour 255, which read_clock refuses.
bool request_time(ClockTime& time) {
  Registers regs{0, 0, 0xFFFF, 0xFFFF};
  dos_call(0x2C, regs);
  time.hour = high(regs.cx);
  time.minute = low(regs.cx);
  time.second = high(regs.dx);
  return true;
}

bool write_output(const char* bytes, std::size_t size) {
  if (!write_handle(STDOUT_HANDLE, bytes, size)) {
    return false;
  }
  // Close handle (3Eh) hands DOS's buffered sectors to the disk.
  Registers regs{0, STDOUT_HANDLE, 0, 0};
  if (dos_call(0x3E, regs)) {
    last_failure = "DOS error";
    return false;
  }
  return true;
}

const LineEnd TEXT_LINE_END = LineEnd::crlf;

void write_diagnostic(const char* bytes, std::size_t size) {
  (void)write_handle(STDERR_HANDLE, bytes, size);
}

const char* failure_reason() { return last_failure; }
