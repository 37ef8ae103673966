// The MS-DOS layer: Get System Date and Get System Time, and Write and Close on the handles.
#include "../platform.hpp"
#include "../clock.hpp"
#include "int21.hpp"

#include <cstddef>
#include <cstdint>

namespace {

constexpr std::uint16_t STDOUT_HANDLE = 1;
constexpr std::uint16_t STDERR_HANDLE = 2;

constexpr std::uint8_t high(std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); }
constexpr std::uint8_t low(std::uint16_t v) { return static_cast<std::uint8_t>(v & 0xFFU); }

// Write to handle (40h): every byte, or the reason why not.
const char* write_handle(std::uint16_t handle, const char* bytes, std::size_t size) {
  // The image lives in one 64 KiB segment, so an offset is the whole address.
  Registers regs{0, handle, static_cast<std::uint16_t>(size),
                 static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(bytes))};
  if (int21(0x40, regs)) {
    return "DOS error";
  }
  return regs.ax < size ? "disk full" : nullptr;  // a short write: the disk is full
}

}  // namespace

// Get System Date (2Ah): CX year, DH month, DL day.  A service that did nothing leaves year 0,
// which read_clock refuses.
const char* request_date(ClockDate& date) {
  Registers regs{0, 0, 0, 0};
  int21(0x2A, regs);
  date.year = regs.cx;
  date.month = high(regs.dx);
  date.day = low(regs.dx);
  return nullptr;
}

// Get System Time (2Ch): CH hour, CL minute, DH second, DL hundredths (not used).  A service that
// did nothing leaves hour 255, which read_clock refuses.
const char* request_time(ClockTime& time) {
  Registers regs{0, 0, 0xFFFF, 0xFFFF};
  int21(0x2C, regs);
  time.hour = high(regs.cx);
  time.minute = low(regs.cx);
  time.second = high(regs.dx);
  return nullptr;
}

const char* write_output(const char* bytes, std::size_t size) {
  if (const char* reason = write_handle(STDOUT_HANDLE, bytes, size)) {
    return reason;
  }
  // Close handle (3Eh) hands DOS's buffered sectors to the disk.
  Registers regs{0, STDOUT_HANDLE, 0, 0};
  return int21(0x3E, regs) ? "DOS error" : nullptr;
}

const LineEnd TEXT_LINE_END = LineEnd::crlf;

void write_diagnostic(const char* bytes, std::size_t size) {
  (void)write_handle(STDERR_HANDLE, bytes, size);
}
