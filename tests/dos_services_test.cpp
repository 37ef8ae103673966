// The DOS layer on the host: read_clock over scripted answers of INT 21h, and the write checks.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clock.hpp"
#include "clock_reading.hpp"
#include "dos/dos.hpp"
#include "platform.hpp"

namespace {

// One scripted INT 21h: the function asked for in AH, and the registers and carry flag that
// come back.
struct Call {
  std::uint8_t function;
  Registers result;
  bool carry;
};

// The answers still to be given out and the index of the next one; dos_call and both tests share
// them, so a case has to go through run_script before it calls the code under test.
std::vector<Call> script;
std::size_t calls = 0;

// The year goes in CX, the month in DH and the day in DL: date(2000, 2, 29) gives CX = 2000 and DX
// = 0x021D.
Call date(std::uint16_t year, std::uint8_t month, std::uint8_t day) {
  return {0x2A, {0x2A00, 0, year, static_cast<std::uint16_t>(month << 8 | day)}, false};
}

// Hundredths of a second come back in DL; they must not matter.
Call time(std::uint8_t hour, std::uint8_t minute, std::uint8_t second, std::uint8_t hundredths) {
  // The hour goes in CH, the minute in CL and the second in DH: time(9, 5, 7, 99) gives CX =
  // 0x0905 and DX = 0x0763.
  return {0x2C,
          {0x2C00, 0, static_cast<std::uint16_t>(hour << 8 | minute),
           static_cast<std::uint16_t>(second << 8 | hundredths)},
          false};
}

}  // namespace

// Takes the place of the real interrupt call: each call uses up one scripted answer, in order, and
// returns its carry flag.
bool dos_call(std::uint8_t function, Registers& regs) {
  if (calls == script.size()) {
    ADD_FAILURE() << "INT 21h function " << int{function} << " beyond the script";
    // Carry set, with the registers left as they came in: the caller sees a failed service, and
    // nothing is read past the end of the script.
    return true;
  }
  const Call& call = script[calls++];
  EXPECT_EQ(function, call.function) << "call " << calls;
  if (call.function == 0x40) {
    EXPECT_GE(regs.bx, 1) << "writes go to a standard handle";
    EXPECT_LE(regs.bx, 2);
  }
  // Read before the scripted result overwrites CX, which holds the byte count of a write.
  const std::uint16_t asked = regs.cx;
  regs = call.result;
  if (call.function == 0x40 && regs.ax == 0xFFFF) {
    regs.ax = asked;  // the whole count written
  }
  return call.carry;
}

namespace {

void run_script(std::vector<Call> calls_to_answer) {
  script = std::move(calls_to_answer);
  calls = 0;
}

TEST(DosClock, ScriptedServices) {
  struct Case {
    const char* name;
    std::vector<Call> script;
    ClockStatus status;
    ClockReading reading;
  };
  // A reading is accepted once the dates before and after the time agree, and a date that differs
  // serves as the first of the next round. Two changes thus take four dates and three times, seven
  // calls.
  const Case cases[] = {
      {"steady",
       {date(2024, 1, 1), time(9, 5, 7, 99), date(2024, 1, 1)},
       ClockStatus::ok,
       {2024, 1, 1, 9, 5, 7}},
      {"the day changes between the date and the time",
       {date(2000, 2, 29), time(0, 0, 0, 5), date(2000, 3, 1), time(0, 0, 0, 6), date(2000, 3, 1)},
       ClockStatus::ok,
       {2000, 3, 1, 0, 0, 0}},
      {"the day changes after the time",
       {date(2099, 12, 30), time(23, 59, 59, 99), date(2099, 12, 31), time(0, 0, 0, 5),
        date(2099, 12, 31)},
       ClockStatus::ok,
       {2099, 12, 31, 0, 0, 0}},
      {"the date changes twice",
       {date(1980, 1, 1), time(0, 0, 0, 5), date(1980, 1, 2), time(0, 0, 0, 5), date(1980, 1, 3),
        time(0, 0, 0, 5), date(1980, 1, 3)},
       ClockStatus::ok,
       {1980, 1, 3, 0, 0, 0}},
      {"services that change nothing",
       {{0x2A, {0x2A00, 0, 0, 0}, true},
        {0x2C, {0x2C00, 0, 0xFFFF, 0xFFFF}, true},
        {0x2A, {0x2A00, 0, 0, 0}, true}},
       ClockStatus::out_of_range,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run_script(c.script);
    ClockReading reading{};
    ASSERT_EQ(read_clock(reading), c.status);
    // Catches answers left over; dos_call itself reports a call too many.
    EXPECT_EQ(calls, script.size());
    if (c.status == ClockStatus::ok) {
      EXPECT_EQ(reading, c.reading);
    }
  }
}

TEST(DosOutput, WriteIsCheckedToTheLastByte) {
  constexpr std::uint16_t whole = 0xFFFF;  // the script's mark for "every byte asked for"
  const Call close_ok{0x3E, {0, 0, 0, 0}, false};
  struct Case {
    const char* name;
    std::vector<Call> script;
    bool ok;
    const char* reason;
  };
  // The report has 34 bytes, so an AX of 20 is a short write. A failed write is scripted without a
  // close, so a close after it would run beyond the script.
  const Case cases[] = {
      {"written and closed", {{0x40, {whole, 0, 0, 0}, false}, close_ok}, true, nullptr},
      {"a short write: the disk is full", {{0x40, {20, 0, 0, 0}, false}}, false, "disk full"},
      {"nothing written", {{0x40, {0, 0, 0, 0}, false}}, false, "disk full"},
      {"carry set: access denied", {{0x40, {5, 0, 0, 0}, true}}, false, "DOS error"},
      {"the close fails",
       {{0x40, {whole, 0, 0, 0}, false}, {0x3E, {6, 0, 0, 0}, true}},
       false,
       "DOS error"},
  };
  const char report[] = "\r\nAhora es: L.1.1.2024, 09:05:07\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run_script(c.script);
    EXPECT_EQ(write_output(report, sizeof report - 1), c.ok);
    EXPECT_EQ(calls, script.size());
    if (!c.ok) {
      EXPECT_STREQ(failure_reason(), c.reason);
    }
  }
}

}  // namespace
