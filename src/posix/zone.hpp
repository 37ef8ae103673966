// The zone that every POSIX program reads: TZ resolved once, in the GNU C library's order, and a
// zone file checked before the C library reads it.
#pragma once

#include <cstddef>

// Before the first local time: reads TZ as the GNU C library reads it (a zone file first, else a
// POSIX rule, else UTC) and hands the C library one value that glibc and musl read alike.  A zone
// file reaches the C library only as the bytes that passed tzif_is_sound, and only when it is a
// regular file.  Later calls do nothing.
void settle_zone();

// Whether `bytes` has the structure that the zone file format (RFC 8536) requires of a version 2
// or later file: the magic, header counts that fit the file, every transition's type and every
// designation in range, at least one local time type, and a footer that is a POSIX rule or empty.
bool tzif_is_sound(const unsigned char* bytes, std::size_t size);

// Whether [text, end) is a POSIX TZ rule of the form and ranges that glibc and musl read alike:
// std offset [dst [offset] [,date[/time],date[/time]]].  `needs_dates` is set for a rule with
// summer time that gives no dates of change, which the two libraries fill in differently.
bool posix_rule_is_sound(const char* text, const char* end, bool& needs_dates);
