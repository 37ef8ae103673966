// The memory that the zone file is read into, and that a file zone points into for the run.  Its
// own object, so that the static program can link it after the C library (cmake/static.cmake):
// there its 256 KiB do not lie between the program's data and musl's, which start-up writes, and
// the few bytes that a run uses share one page with both.
#pragma once

#include <cstddef>

// The largest zone file that is read: tzdata's are a few KiB.  A file of this size is read; a
// larger one is refused, and gives UTC.  Aligned as a stack array would be, so that the fixed
// zone directory is copied into it inline on every target (no call to an unprotected memcpy).
constexpr std::size_t ZONE_FILE_LIMIT = std::size_t{256} * 1024;
alignas(8) extern unsigned char zone_bytes[ZONE_FILE_LIMIT];
