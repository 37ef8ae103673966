// What each platform layer provides for output, beside the clock requests of clock.hpp; the build
// picks the layer.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes all `size` bytes to standard output and makes sure that the system took them.  Returns
// nullptr when it did, or else the system's reason for a failed or short write, a text that lasts
// for the run.
const char* write_output(const char* bytes, std::size_t size);

// How a platform ends a line of text.
enum class LineEnd : std::uint8_t { lf, crlf };

// LF on POSIX, CR LF on DOS and Windows.  Diagnostics follow it; the report ends its lines in
// CR LF on every platform.
extern const LineEnd TEXT_LINE_END;

// Writes a diagnostic to standard error, as well as it can: there is nowhere left to report a
// failure of its own.
void write_diagnostic(const char* bytes, std::size_t size);
