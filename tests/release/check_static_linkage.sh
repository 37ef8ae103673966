#!/bin/sh
# static/ahora needs nothing at run time, not even a loader, and is linked with its hardening:
# position independent, a PT_GNU_RELRO range, relocations bound at start, main's stack guarded;
# and it ships stripped, with no debug information, which would bring the paths of someone's build.
# The PT_GNU_RELRO header only names the range, which no loader protects here: the program does it
# itself, and e2e/e2e_relro.py shows the range read-only at run time.
# usage: check_static_linkage.sh AHORA LINKED [OBJDUMP] (the program that ships, the same before
# strip, and the objdump of its architecture: the host's by default)
set -eu
ahora=$1
linked=$2
objdump=${3:-objdump}

fail() {
  echo "FAIL: $ahora $*"
  exit 1
}

readelf -hW "$ahora" | grep -Eq 'Type: +DYN' || fail "is not position independent"
headers=$(readelf -lW "$ahora")
if echo "$headers" | grep -q INTERP; then fail "asks for a program interpreter"; fi
echo "$headers" | grep -q GNU_RELRO || fail "has no PT_GNU_RELRO range"
if echo "$headers" | grep GNU_STACK | grep -q RWE; then fail "has an executable stack"; fi
dynamic=$(readelf -dW "$ahora")
if echo "$dynamic" | grep -q NEEDED; then fail "needs a shared library"; fi
echo "$dynamic" | grep -Eq 'FLAGS_1.* NOW' || fail "does not bind its relocations at start"
# The zone buffer lies after musl's data, which start-up writes: before it, its 256 KiB would
# keep that data off the program's own page and cost every run a page fault.
symbols=$(readelf -sW "$linked")
address_of() { echo "$symbols" | awk -v name="$1" '$8 == name { print $2; exit }'; }
buffer=$(address_of zone_bytes)
libc=$(address_of __libc)
[ -n "$buffer" ] && [ -n "$libc" ] || fail "has no symbols zone_bytes and __libc"
[ "$((0x$buffer > 0x$libc))" = 1 ] || fail "has its zone buffer before musl's data"
sections=$(readelf -SW "$ahora")
if echo "$sections" | grep -q '\.debug_'; then fail "carries debug information"; fi
if echo "$sections" | grep -q '\.symtab'; then fail "is not stripped"; fi
# musl's own objects carry the protector too, so the proof is the canary check in main, whose
# failure calls __stack_chk_fail on every architecture, found by the symbols of the program as
# linked, whose code is the shipped program's.
[ "$(readelf -x .text "$ahora")" = "$(readelf -x .text "$linked")" ] || fail "is not $linked stripped"
"$objdump" -d --disassemble=main "$linked" | grep -q '<__stack_chk_fail>' ||
  fail "does not guard main's stack"
