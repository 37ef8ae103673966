// The entry point: read the clock, work out the weekday, write the report, report any failure.
#include <cstddef>
#include <cstdint>

#include "clock.hpp"
#include "platform.hpp"
#include "report.hpp"
#include "weekday.hpp"

namespace {

// One line on standard error, "ahora: what" or "ahora: what: reason", and the failing status.
int fail(const char* what, const char* reason) {
  char line[DIAGNOSTIC_CAPACITY];
  write_diagnostic(line, format_diagnostic(what, reason, TEXT_LINE_END, line));
  return 1;
}

}  // namespace

int main() {
  ClockReading reading{};
  const ClockOutcome clock = read_clock(reading);
  switch (clock.status) {
    case ClockStatus::ok:
      break;
    case ClockStatus::date_failed:
      return fail("cannot read the date", clock.reason);
    case ClockStatus::time_failed:
      return fail("cannot read the time", clock.reason);
    case ClockStatus::out_of_range:
      return fail("clock out of range (years 1 to 32767)", nullptr);
    case ClockStatus::unsettled:
      return fail("the date kept changing", nullptr);
  }

  const std::int32_t index = weekday_index(reading.year, reading.month, reading.day);
  if (index < 0 || index > 6) {
    return fail("no weekday for the date", nullptr);
  }

  char report[REPORT_CAPACITY];
  const std::size_t size = format_report(reading, WEEKDAY_LETTERS[index], report);
  if (const char* reason = write_output(report, size)) {
    return fail("write error", reason);
  }
  return 0;
}
