#!/bin/sh
# A Linux program of another architecture needs its C library alone at run time (with the dynamic
# loader that it names, which holds the stack protector's guard on some targets) and is hardened
# as the host program is; on arm64 its code carries branch protection (BTI landing pads and PAC
# return signing) in place of CET.
# usage: check_linux_linkage.sh ARCHITECTURE AHORA HARDENING-CHECK OBJDUMP (none but on arm64)
set -eu
arch=$1
ahora=$2
hardening_check=$3
objdump=$4

interpreter=$(readelf -l "$ahora" | sed -n 's/.*\[Requesting program interpreter: \(.*\)\]/\1/p')
if [ -z "$interpreter" ]; then
  echo "FAIL: names no dynamic loader"
  exit 1
fi
allowed="libc.so.6 ${interpreter##*/}"
needed=$(readelf -d "$ahora" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
for library in $needed; do
  case " $allowed " in
    *" $library "*) ;;
    *) echo "FAIL: needs $library at run time, beyond the C library"; exit 1 ;;
  esac
done
# The host's objdump cannot read another processor's code, so stack clash protection may show as
# unknown; the cross objdump checks branch protection below.  Debian's start-up files carry no
# CET or BTI marks.
#
# Fortify: the sources call no function that _FORTIFY_SOURCE checks, but on some targets (armel,
# mips64el, mipsel, riscv64) GCC turns the initialisers of fixed-size buffers into calls to
# memset and memcpy, which hardening-check counts as unprotected.  A call that the compiler made
# for an object of its own known size has nothing to check; any other unprotected function fails.
if ! "$hardening_check" --nocfprotection "$ahora"; then
  unprotected=$("$hardening_check" --nocfprotection --verbose "$ahora" 2>/dev/null |
                sed -n 's/^[[:space:]]*unprotected: //p' | sort -u | tr '\n' ' ')
  case "$unprotected" in
    "memcpy " | "memset " | "memcpy memset ") ;;
    *) echo "FAIL: hardening-check refuses it (unprotected: ${unprotected:-none})"; exit 1 ;;
  esac
  echo "note: fortify counts the compiler's own calls of $unprotected"
  "$hardening_check" --nocfprotection --nofortify "$ahora" >/dev/null
fi
if [ "$arch" = arm64 ]; then
  main=$("$objdump" -d --no-show-raw-insn "$ahora" | sed -n '/<main>:/,/^$/p')
  for instruction in "bti	c" paciasp; do
    if ! printf '%s\n' "$main" | grep -q "$instruction"; then
      echo "FAIL: main has no $instruction: built without -mbranch-protection=standard"
      exit 1
    fi
  done
  echo "main: BTI landing pad and PAC return signing"
fi
