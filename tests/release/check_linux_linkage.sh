#!/bin/sh
# A Linux program of another architecture needs its C library alone at run time (with the dynamic
# loader that it names, which holds the stack protector's guard on some targets) and is hardened
# as the host program is; on arm64 its code carries branch protection (BTI landing pads and PAC
# return signing) in place of CET.
# usage: check_linux_linkage.sh ARCHITECTURE AHORA HARDENING-CHECK OBJDUMP CXX
# (OBJDUMP: none but on arm64; CXX: the cross compiler that linked it)
set -eu
arch=$1
ahora=$2
hardening_check=$3
objdump=$4
cxx=$5
. "$(dirname "$0")/hardening.sh"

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
# unknown; the cross objdump checks main's branch protection below, whatever the start files.
check_hardening "$hardening_check" "$cxx" "$ahora"
if [ "$arch" = arm64 ]; then
  # main begins with a landing pad for calls: "bti c", or "paciasp", which BTI takes as one (GCC 14
  # leaves the "bti c" out where the function begins by signing its return), and signs its return.
  main=$("$objdump" -d --no-show-raw-insn "$ahora" | sed -n '/<main>:/,/^$/p')
  entry=$(printf '%s\n' "$main" | sed -n '2s/^[^	]*	//p' | tr '	' ' ')
  case $entry in
    "bti c" | "bti jc" | paciasp | pacibsp) ;;
    *) echo "FAIL: main begins with ${entry:-nothing}, no BTI landing pad: built without" \
            "-mbranch-protection=standard"; exit 1 ;;
  esac
  if ! printf '%s\n' "$main" | grep -Eq '	paci[ab]sp$'; then
    echo "FAIL: main does not sign its return (PAC): built without -mbranch-protection=standard"
    exit 1
  fi
  echo "main: a BTI landing pad ($entry) and PAC return signing"
fi
