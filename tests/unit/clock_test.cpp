// read_clock against a scripted clock: the day changing between the requests, failures and
// their reasons, ranges.
#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clock.hpp"
#include "clock_reading.hpp"

namespace {

// One answer of the scripted clock: a date or a time, or a failed request of either kind.
struct Answer {
  char kind;  // 'D' date, 'T' time, 'd' failed date, 't' failed time
  ClockDate date;
  ClockTime time;
};

// The fields are given as year, month, day; the time half stays value-initialised, since
// request_date copies only the date out of an answer.
Answer date(std::int32_t y, std::int32_t m, std::int32_t d) { return {'D', {y, m, d}, {}}; }
Answer time(std::int32_t h, std::int32_t m, std::int32_t s) { return {'T', {}, {h, m, s}}; }
const Answer failed_date{'d', {}, {}};
const Answer failed_time{'t', {}, {}};

// The test and the request functions below share these three, so each case must replace the
// script, set the index back to 0 and clear the record before it calls read_clock.
std::vector<Answer> script;
std::size_t answered = 0;
std::string requests;  // the requests in the order they came, "D" and "T"

// The request is recorded before the script's end is checked, so one beyond the end still shows in
// requests. The pointer leads into script and holds only until the next case assigns it.
const Answer* next_answer(char kind) {
  requests += kind;
  if (answered == script.size()) {
    ADD_FAILURE() << "request " << kind << " beyond the script";
    return nullptr;
  }
  return &script[answered++];
}

}  // namespace

// The reasons that the scripted clock gives for its failures.
constexpr char DATE_REASON[] = "no date today";
constexpr char TIME_REASON[] = "no time today";

// Null means success, any other pointer is the reason for a failure. An answer of the wrong kind
// is already used up when it is noticed, so the next request goes on with the answer after it.
const char* request_date(ClockDate& date) {
  const Answer* a = next_answer('D');
  if (a == nullptr || (a->kind != 'D' && a->kind != 'd')) {
    ADD_FAILURE() << "a date was asked for where the script has a time";
    return "off the script";
  }
  // A failed answer is copied too: it overwrites the caller's date with an empty one before the
  // reason is returned.
  date = a->date;
  return a->kind == 'D' ? nullptr : DATE_REASON;
}

const char* request_time(ClockTime& time) {
  const Answer* a = next_answer('T');
  if (a == nullptr || (a->kind != 'T' && a->kind != 't')) {
    ADD_FAILURE() << "a time was asked for where the script has a date";
    return "off the script";
  }
  time = a->time;
  return a->kind == 'T' ? nullptr : TIME_REASON;
}

namespace {

struct Case {
  const char* name;
  std::vector<Answer> script;
  ClockStatus status;
  ClockReading reading;  // when the status is ok
};

TEST(ReadClock, ScriptedClock) {
  // A reading is accepted once the dates on both sides of a time agree. With 29.2.2000, 0:00:00,
  // 1.3.2000 they differ, so the time is asked for again and the next date, 1.3.2000, confirms it:
  // five answers. Three times are the limit: the day that changes twice settles on the seventh
  // answer, while the clock that never settles shows a fourth different date there and ends as
  // unsettled. Ranges are tried on both sides of a limit: years 1 and 32767 pass, 0 and 32768 do
  // not; second 60 passes, 61 does not.
  const Case cases[] = {
      {"steady",
       {date(2024, 1, 1), time(9, 5, 7), date(2024, 1, 1)},
       ClockStatus::ok,
       {2024, 1, 1, 9, 5, 7}},
      {"midnight between date and time: the time goes with the new day",
       {date(2000, 2, 29), time(0, 0, 0), date(2000, 3, 1), time(0, 0, 0), date(2000, 3, 1)},
       ClockStatus::ok,
       {2000, 3, 1, 0, 0, 0}},
      {"midnight after the time: the time is read again for the new day",
       {date(2023, 12, 31), time(23, 59, 59), date(2024, 1, 1), time(0, 0, 1), date(2024, 1, 1)},
       ClockStatus::ok,
       {2024, 1, 1, 0, 0, 1}},
      {"the day changes twice",
       {date(2024, 3, 30), time(23, 59, 59), date(2024, 3, 31), time(0, 0, 0), date(2024, 3, 30),
        time(23, 59, 59), date(2024, 3, 30)},
       ClockStatus::ok,
       {2024, 3, 30, 23, 59, 59}},
      {"only the year changes",
       {date(2024, 1, 1), time(0, 0, 0), date(2025, 1, 1), time(0, 0, 0), date(2025, 1, 1)},
       ClockStatus::ok,
       {2025, 1, 1, 0, 0, 0}},
      {"a clock that never settles",
       {date(1, 1, 1), time(0, 0, 0), date(1, 1, 2), time(0, 0, 0), date(1, 1, 3), time(0, 0, 0),
        date(1, 1, 4)},
       ClockStatus::unsettled,
       {}},
      {"the first date fails", {failed_date}, ClockStatus::date_failed, {}},
      {"the time fails", {date(2024, 1, 1), failed_time}, ClockStatus::time_failed, {}},
      {"the second date fails",
       {date(2024, 1, 1), time(1, 2, 3), failed_date},
       ClockStatus::date_failed,
       {}},
      {"year 1 and a leap second",
       {date(1, 1, 1), time(23, 59, 60), date(1, 1, 1)},
       ClockStatus::ok,
       {1, 1, 1, 23, 59, 60}},
      {"year 32767",
       {date(32767, 12, 31), time(0, 0, 0), date(32767, 12, 31)},
       ClockStatus::ok,
       {32767, 12, 31, 0, 0, 0}},
      {"year 0", {date(0, 12, 31), time(0, 0, 0), date(0, 12, 31)}, ClockStatus::out_of_range, {}},
      {"year 32768",
       {date(32768, 1, 1), time(0, 0, 0), date(32768, 1, 1)},
       ClockStatus::out_of_range,
       {}},
      {"the widest year",
       {date(2147483647, 1, 1), time(0, 0, 0), date(2147483647, 1, 1)},
       ClockStatus::out_of_range,
       {}},
      {"a negative year",
       {date(-2024, 1, 1), time(0, 0, 0), date(-2024, 1, 1)},
       ClockStatus::out_of_range,
       {}},
      {"month 13",
       {date(2024, 13, 1), time(0, 0, 0), date(2024, 13, 1)},
       ClockStatus::out_of_range,
       {}},
      {"day 0", {date(2024, 1, 0), time(0, 0, 0), date(2024, 1, 0)}, ClockStatus::out_of_range, {}},
      {"hour 24",
       {date(2024, 1, 1), time(24, 0, 0), date(2024, 1, 1)},
       ClockStatus::out_of_range,
       {}},
      {"second 61",
       {date(2024, 1, 1), time(0, 0, 61), date(2024, 1, 1)},
       ClockStatus::out_of_range,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script = c.script;
    answered = 0;
    requests.clear();
    ClockReading reading{};
    const ClockOutcome outcome = read_clock(reading);
    EXPECT_EQ(outcome.status, c.status);
    // A failed request's own reason is handed up; every other outcome has none.
    const char* reason = c.status == ClockStatus::date_failed   ? DATE_REASON
                         : c.status == ClockStatus::time_failed ? TIME_REASON
                                                                : nullptr;
    // Both sides are plain char pointers, so EXPECT_EQ compares addresses, not text: read_clock
    // must hand up the very pointer that the failed request returned.
    EXPECT_EQ(outcome.reason, reason);
    // This catches a read_clock that stops too early; one that asks too often is caught in
    // next_answer.
    EXPECT_EQ(answered, script.size()) << "every scripted answer is asked for, in order";
    // Failed answers count as requests of their kind: a date, a time and a failed date give "DTD".
    std::string expected_order;
    for (const Answer& a : script) {
      expected_order += a.kind == 'D' || a.kind == 'd' ? 'D' : 'T';
    }
    EXPECT_EQ(requests, expected_order);
    if (c.status == ClockStatus::ok) {
      EXPECT_EQ(reading, c.reading);
    }
  }
}

}  // namespace
