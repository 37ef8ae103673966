// The services that each platform layer provides to the portable core; the build picks the layer.
#pragma once

#include <cstddef>

#include "clock.hpp"
#include "report.hpp"

// The two requests behind read_clock: the local civil date, and the local time of day.
// Each returns false when the system cannot give it.
bool request_date(ClockDate& date);
bool request_time(ClockTime& time);

// Writes all `size` bytes to standard output and makes sure that the system took them; returns
// false on any failed or short write.
bool write_output(const char* bytes, std::size_t size);

// How the platform ends a line of text: LF on POSIX, CR LF on DOS and Windows.  Diagnostics
// follow it; the report ends its lines in CR LF on every platform.
extern const LineEnd TEXT_LINE_END;

// Writes a diagnostic to standard error, as well as it can.
void write_diagnostic(const char* bytes, std::size_t size);

// The system's reason for the last failed request or write, or nullptr when it gave none.
const char* failure_reason();
