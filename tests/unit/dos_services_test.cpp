// The DOS layer on the host, over scripted answers of INT 21h: what only this layer can get wrong,
// the register halves that carry each field, the calls in order, the presets that make a service
// that did nothing read as a failure, and the write checks.  The day changing between the
// requests is read_clock's, and tested with it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clock.hpp"
#include "clock_reading.hpp"
#include "dos/int21.hpp"
#include "platform.hpp"

namespace {

// One scripted INT 21h: the function asked for in AH, and the registers and carry flag that
// come back.
struct Call {
  std::uint8_t function;
  Registers result;
  bool carry;
};

std::vector<Call> script;
std::size_t calls = 0;

Call date(std::uint16_t year, std::uint8_t month, std::uint8_t day) {
  // AL, the day of the week, is not used: a Saturday whatever the date.
  return {0x2A, {0x2A06, 0, year, static_cast<std::uint16_t>(month << 8 | day)}, false};
}

// Hundredths of a second come back in DL; they must not matter.
Call time(std::uint8_t hour, std::uint8_t minute, std::uint8_t second, std::uint8_t hundredths) {
  return {0x2C,
          {0x2C00, 0, static_cast<std::uint16_t>(hour << 8 | minute),
           static_cast<std::uint16_t>(second << 8 | hundredths)},
          false};
}

}  // namespace

bool int21(std::uint8_t function, Registers& regs) {
  if (calls == script.size()) {
    ADD_FAILURE() << "INT 21h function " << int{function} << " beyond the script";
    return true;
  }
  const Call& call = script[calls++];
  EXPECT_EQ(function, call.function) << "call " << calls;
  if (call.function == 0x40) {
    EXPECT_GE(regs.bx, 1) << "writes go to a standard handle";
    EXPECT_LE(regs.bx, 2);
  }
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

TEST(DosClock, FieldsComeFromTheirRegisterHalves) {
  // Every field differs from the others and from its neighbour half, so that a swapped half or
  // register shows; the hundredths (DL of 2Ch) and the weekday (AL of 2Ah) must not matter.
  struct Case {
    const char* name;
    std::vector<Call> script;
    ClockReading reading;
  };
  const Case cases[] = {
      {"the date, then the time, then the date again",
       {date(2024, 1, 2), time(9, 5, 7, 99), date(2024, 1, 2)},
       {2024, 1, 2, 9, 5, 7}},
      {"the widest values of each half",
       {date(2099, 12, 31), time(23, 59, 58, 0), date(2099, 12, 31)},
       {2099, 12, 31, 23, 59, 58}},
      {"a year above 255 in all of CX",
       {date(1980, 11, 3), time(1, 2, 3, 4), date(1980, 11, 3)},
       {1980, 11, 3, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run_script(c.script);
    ClockReading reading{};
    ASSERT_EQ(read_clock(reading).status, ClockStatus::ok);
    EXPECT_EQ(calls, script.size()) << "the calls come in the script's order";
    EXPECT_EQ(reading, c.reading);
  }
}

TEST(DosClock, ServicesThatChangeNothingAreRefused) {
  // The registers come back as they went in: the presets (year 0, hour 255) must be refused.
  run_script({{0x2A, {0x2A00, 0, 0, 0}, true},
              {0x2C, {0x2C00, 0, 0xFFFF, 0xFFFF}, true},
              {0x2A, {0x2A00, 0, 0, 0}, true}});
  ClockReading reading{};
  const ClockOutcome outcome = read_clock(reading);
  EXPECT_EQ(outcome.status, ClockStatus::out_of_range);
  EXPECT_EQ(outcome.reason, nullptr);
  EXPECT_EQ(calls, script.size());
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
    const char* reason = write_output(report, sizeof report - 1);
    EXPECT_EQ(reason == nullptr, c.ok);
    EXPECT_EQ(calls, script.size());
    if (!c.ok) {
      EXPECT_STREQ(reason, c.reason);
    }
  }
}

}  // namespace
