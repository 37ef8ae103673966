#!/usr/bin/env python3
"""Small faults put into the program one at a time, each against the tests that run the host's
programs, to measure how many the suite catches: a fault is caught when a test fails (or times
out), and survives when every test passes.  Run by hand, never by CI; it changes src/ while it
runs and puts every file back however it ends (git diff src/ is empty afterwards).

usage: tests/tools/mutants.py BUILD-DIR [REGEX]   (BUILD-DIR built by the test preset; REGEX
       chooses the faults by "NAME (FILE)")

Each fault is a text that occurs once in its file and what replaces it.  A fault that does not
build is said so, and counts neither way.  The lint tests are not run: a fault that only they
would catch counts as survived, since written as the lint wants it passes every other test.
"""
import os
import re
import signal
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TARGETS = ["ahora", "ahora_pinned", "ahora_static_stripped", "ahora_static_pinned", "unit_tests",
           "zone_oracle_tests", "dos_services_tests", "faults", "ahora_dos"]
# The host's tests of the program: unit tests, the oracle, the end-to-end runs of the host and
# static programs and of the DOS image under Unicorn; not lint, not the release's packages.
# ctest's regular expressions are CMake's: no \w.
W = "[A-Za-z0-9_]"
TESTS = (rf"^((Weekday{W}*|Report|Formatter|Diagnostic|ReadClock|ZoneFile{W}*|PosixRule{W}*|"
         rf"ZoneOracle|Dos{W}+)\.{W}+|e2e\.posix|e2e\.posix\.pinned|e2e\.faults|e2e\.static|"
         r"e2e\.static\.pinned|static\.relro|e2e\.zones|"
         r"e2e\.zones\.(lookup|paths|system|damaged|proc|seccomp)|e2e\.dos\.emulated)$")

P = "src/posix/platform.cpp"
T = "src/posix/tzif.cpp"
R = "src/posix/rule.cpp"
Z = "src/posix/zone.cpp"
C = "src/clock.cpp"
W = "src/weekday.hpp"
REPORT = "src/report.hpp"
M = "src/main.cpp"

# (name, file, text, replacement)
FAULTS = [
    # How the zone is found, read and written out.
    ("no TZ reads another file", P, '"/etc/localtime"', '"/etc/timezone"'),
    ("17 interruptions in a row", P, "INTERRUPTED_TRIES = 16", "INTERRUPTED_TRIES = 17"),
    ("17 interrupted reads", P, "++interrupted == INTERRUPTED_TRIES",
     "++interrupted > INTERRUPTED_TRIES"),
    ("every write error retried", P, "written < 0 && errno == EINTR &&", "written < 0 &&"),
    ("paths of 256 bytes refused", P, "path_capacity = 4096", "path_capacity = 256"),
    ("a long path cut and opened", P, "        return false;\n      }\n      path[length++]",
     "        path[length] = '\\0';\n        return true;\n      }\n      path[length++]"),
    ("path limit one byte lower", P, "length + 1 >= path_capacity", "length + 2 >= path_capacity"),
    ("TZ's name a prefix", P, "return *variable == '=' ?", "return *variable != '\\0' ?"),
    ("the last TZ taken", P, "    if (tz == nullptr) {\n", "    if (true) {\n"),
    ("an empty TZ the system's zone", P, "*tz == '\\0' ? \"Universal\"",
     "*tz == '\\0' ? SYSTEM_ZONE"),
    ("the leading ':' kept", P, "  if (*name == ':') {\n    ++name;", "  if (*name == ':') {\n"),
    ("an empty TZDIR taken", P, "directory == nullptr || *directory == '\\0'",
     "directory == nullptr"),
    ("a larger file read", P, "        return false;  // a larger file", "        return true;"),
    ("interruptions of reads not reset", P,
     "      size += static_cast<std::size_t>(got);\n      interrupted = 0;",
     "      size += static_cast<std::size_t>(got);"),
    ("interruptions of writes not reset", P,
     "    size -= static_cast<std::size_t>(written);\n    interrupted = 0;",
     "    size -= static_cast<std::size_t>(written);"),
    ("a write of nothing taken", P, "if (written <= 0) {", "if (written < 0) {"),
    ("ENOSPC and errno swapped", P, "written < 0 ? errno : ENOSPC", "written < 0 ? ENOSPC : errno"),
    ("a failed close ignored", P, "STDOUT_FILENO) != 0) {", "STDOUT_FILENO) < -1) {"),
    ("a failed clock ignored", P, "&clock) != 0) {", "&clock) > 0) {"),
    ("the clock read at every request", P, "    read = true;\n", ""),
    ("the month from the day", P, "date.month = now->month;", "date.month = now->day;"),
    ("a FIFO waited on", P, "O_RDONLY | O_NONBLOCK |", "O_RDONLY |"),
    # The zone file's checks.
    ("no type allowed", T, "counts.type != 0 && counts.chars", "counts.chars"),
    ("fewer UT indicators than types", T, "(counts.isut == 0 || counts.isut == counts.type)",
     "counts.isut <= counts.type"),
    ("fewer standard indicators than types", T,
     "(counts.isstd == 0 || counts.isstd == counts.type)",
     "counts.isstd <= counts.type"),
    ("a data block one byte too long", T, "return total <= room;", "return total <= room + 1;"),
    ("a type index of the type count", T, "if (bytes[i] >= limit) {", "if (bytes[i] > limit) {"),
    ("equal times in a group", T, "a <= previous ||", "a < previous ||"),
    ("equal times in the tail", T, "if (time <= previous) {", "if (time < previous) {"),
    ("an offset a second under the range", T, "offset < TZIF_LEAST_OFFSET ||",
     "offset < TZIF_LEAST_OFFSET - 1 ||"),
    ("isdst of 2", T, "type[4] > 1", "type[4] > 2"),
    ("a designation at the end", T, "type[5] >= counts.chars", "type[5] > counts.chars"),
    ("designations without a NUL", T, "counts.chars - 1] == '\\0';", "counts.chars - 1] != 1;"),
    ("leaps 28 days apart, not less a second", T, "std::int64_t{28} * 86400 - 1",
     "std::int64_t{28} * 86400"),
    ("a leap before 1970", T, "i == 0 ? time >= 0", "i == 0 ? time >= -1"),
    ("no expiry as the second record", T, "const bool expiry = i != 0 &&",
     "const bool expiry = i > 1 &&"),
    ("an expiry anywhere", T, "i + 1 == count &&", "i + 1 <= count &&"),
    ("leap gaps from the first record", T, "    previous_time = time;\n", ""),
    ("leap steps from no correction", T, "    previous_correction = correction;\n", ""),
    ("types counted in a byte", T,
     "  for (std::uint32_t i = 0; i < counts.type; ++i) {\n    const unsigned char* const type",
     "  for (std::uint8_t i = 0; i < counts.type; ++i) {\n    const unsigned char* const type"),
    ("a UT type not standard", T, " || (ut_flag == 1 && std_flag == 0)", ""),
    ("isstd of 2", T, "std_flag > 1 ||", "std_flag > 2 ||"),
    ("version 1 read", T, "bytes[4] < '2'", "bytes[4] < '1'"),
    ("a second header cut short", T, "room < HEADER_SIZE ||", "room < HEADER_SIZE - 1 ||"),
    ("indices of 255 types unchecked", T, "counts.type < 256 &&", "counts.type < 255 &&"),
    ("no line feed before the footer", T, " || footer[0] != '\\n'", ""),
    ("a footer of one line feed", T, "end - footer < 2", "end - footer < 1"),
    ("summer time without dates in a footer", T, "footer_rule.dates_given));", "true));"),
    ("type records summed in 32 bits", T, "std::uint64_t{counts.type} * TZIF_TYPE_SIZE",
     "std::uint64_t{counts.type * 6U}"),
    ("transitions summed in 32 bits", T, "std::uint64_t{counts.time} * (time_size + 1)",
     "std::uint64_t{counts.time * static_cast<std::uint32_t>(time_size + 1)}"),
    ("leap records summed in 32 bits", T, "std::uint64_t{counts.leap} * (time_size + 4)",
     "std::uint64_t{counts.leap * static_cast<std::uint32_t>(time_size + 4)}"),
    # POSIX rules.
    ("names of two letters", R, "q - start < 3", "q - start < 2"),
    ("no '-' in a quoted name", R, " || *q == '+' || *q == '-'", " || *q == '+'"),
    ("a digit too many", R, "if (taken == digits) {", "if (taken > digits) {"),
    ("a number at its least refused", R, "value >= least &&", "value > least &&"),
    ("offsets of 25 hours", R, "take_clock(p, end, 2, 24, west)",
     "take_clock(p, end, 2, 25, west)"),
    ("a clock of four fields", R,
     "for (int unit = 60; unit != 0 && take(p, end, ':'); unit = unit == 60 ? 1 : 0)",
     "for (int unit = 60, n = 0; n < 3 && take(p, end, ':'); unit = unit == 60 ? 1 : 0, ++n)"),
    ("a negative clock positive", R, "    seconds = -seconds;\n", ""),
    ("a time of change of 168 hours", R, "take_clock(p, end, 3, 167, change.time)",
     "take_clock(p, end, 3, 168, change.time)"),
    ("J0", R, "take_number(p, end, 3, 1, 365, value)", "take_number(p, end, 3, 0, 365, value)"),
    ("week 6", R, "take_number(p, end, 1, 1, 5, week)", "take_number(p, end, 1, 1, 6, week)"),
    ("weekday 7", R, "take_number(p, end, 1, 0, 6, value)", "take_number(p, end, 1, 0, 7, value)"),
    ("the default end a week early", R, "{RuleChange::Kind::weekday, 11, 1, 0, 2 * 3600}",
     "{RuleChange::Kind::weekday, 10, 5, 0, 2 * 3600}"),
    ("the default start a week early", R, "{RuleChange::Kind::weekday, 3, 2, 0, 2 * 3600}",
     "{RuleChange::Kind::weekday, 3, 1, 0, 2 * 3600}"),
    ("summer time half an hour", R, "rule.std_offset + 3600;", "rule.std_offset + 1800;"),
    ("Jn from day 61 in leap years", R, "change.day >= 60 &&", "change.day > 60 &&"),
    ("the fifth week past the month", R, "date + 7 < length", "date + 7 <= length"),
    ("a week more", R, "week < change.week &&", "week <= change.week &&"),
    ("changes at one instant: the first decides", R, "changes[i] >= latest", "changes[i] > latest"),
    ("the next year's changes left out", R, "y <= year + 1", "y <= year"),
    ("two years back left out", R, "y = year - 2", "y = year - 1"),
    ("the end in standard time", R, "change_second(rule.end, y, rule.dst_offset)",
     "change_second(rule.end, y, rule.std_offset)"),
    ("the change's offset added", R, "change.time - offset;", "change.time + offset;"),
    # Local times.
    ("a transition after its second", Z, "tzif_64(records + size * middle) <= second",
     "tzif_64(records + size * middle) < second"),
    ("type 0 past the first transition", Z, "  if (before == 0) {\n", "  if (before <= 1) {\n"),
    ("no footer in a file without transitions", Z,
     "return zone.has_rule ? rule_offset(zone.rule, second) : type_offset(file, 0);",
     "return type_offset(file, 0);"),
    ("the footer one transition early", Z, "before == file.time_count && zone.has_rule",
     "before + 1 >= file.time_count && zone.has_rule"),
    ("a negative leap second shown", Z, "correction > before ? 1 : 0",
     "correction >= before ? 1 : 0"),
    ("no correction", Z, "      correction = tzif_32(leap + 8);\n", ""),
    ("a broken rule read as far as it goes", Z,
     '    const char utc[] = "UTC0";\n    (void)read_rule(utc, utc + 4, zone.rule);\n',
     ""),
    ("minutes modulo 59", Z, "of_day / 60 % 60", "of_day / 60 % 59"),
    # The core.
    ("two time reads", C, "MAX_TIME_READS = 3", "MAX_TIME_READS = 2"),
    ("year 0", C, "within(date.year, 1, 32767)", "within(date.year, 0, 32767)"),
    ("no second 60", C, "within(time.second, 0, 60)", "within(time.second, 0, 59)"),
    ("the first day kept", C,
     "      date = again;  // the time may belong to either day: read it again\n",
     ""),
    ("negative remainders as Saturday", W, "return r == 0 ? 6 : r - 1;",
     "return r <= 0 ? 6 : r - 1;"),
    ("April's offset", W, "(4 * (month % 10) + 23) / 10", "(4 * (month % 10) + 24) / 10"),
    ("no carriage return", REPORT, "  if (c == '\\n') {\n    detail::put_byte(out, '\\r');\n  }\n",
     ""),
    ("one zero too many", REPORT, "for (; width > length; --width)",
     "for (; width >= length; --width)"),
    ("an empty reason shown", REPORT, "reason != nullptr && *reason != '\\0'", "reason != nullptr"),
    ("the unsettled date as the time", M, 'return fail("the date kept changing", nullptr);',
     'return fail("cannot read the time", nullptr);'),
]


def run(command, timeout):
    """The finished command, or None past `timeout` seconds, when it is killed with everything
    that it started (a test's own time limits may be longer than a fault that hangs deserves)."""
    with subprocess.Popen(command, cwd=ROOT, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True, start_new_session=True) as process:
        try:
            output = process.communicate(timeout=timeout)[0]
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.communicate()
            return None
        return subprocess.CompletedProcess(command, process.returncode, output)


def main():
    build = os.path.abspath(sys.argv[1])
    chosen = re.compile(sys.argv[2] if len(sys.argv) > 2 else "")
    faults = [fault for fault in FAULTS if chosen.search(f"{fault[0]} ({fault[1]})")]
    for name, path, text, _ in faults:
        with open(os.path.join(ROOT, path), encoding="utf-8") as source:
            count = source.read().count(text)
        if count != 1:
            sys.exit(f"{name}: {path} holds its text {count} times, not once")
    caught, survived, unbuilt = [], [], []
    for name, path, text, replacement in faults:
        file = os.path.join(ROOT, path)
        with open(file, encoding="utf-8") as source:
            original = source.read()
        start = time.time()
        try:
            with open(file, "w", encoding="utf-8") as source:
                source.write(original.replace(text, replacement))
            built = run(["cmake", "--build", build, "-j6", "--target", *TARGETS], 900)
            if built is None or built.returncode != 0:
                unbuilt.append(name)
                verdict = "does not build"
            else:
                tests = run(["ctest", "--test-dir", build, "-j6", "--timeout", "120", "-R", TESTS],
                            240)
                failed = [] if tests is None else re.findall(r"\d+ - (\S+) \(", tests.stdout)
                if tests is None or tests.returncode != 0:
                    caught.append(name)
                    verdict = "caught by " + (", ".join(failed[:4]) or "a time-out")
                else:
                    survived.append(name)
                    verdict = "SURVIVED"
        finally:
            with open(file, "w", encoding="utf-8") as source:
                source.write(original)
        print(f"{name} ({path}): {verdict} [{time.time() - start:.0f} s]", flush=True)
    run(["cmake", "--build", build, "-j6", "--target", *TARGETS], 900)
    total = len(caught) + len(survived)
    print(f"caught {len(caught)} of {total}, survived {len(survived)}"
          f"{', did not build ' + str(len(unbuilt)) if unbuilt else ''}")
    for name in survived:
        print(f"survived: {name}")


if __name__ == "__main__":
    main()
