#!/bin/sh
# The host program needs the C library alone at run time, and is hardened as distributions harden
# their packages.  usage: check_linkage.sh AHORA HARDENING-CHECK CXX (the compiler that linked it)
set -eu
ahora=$1
hardening_check=$2
cxx=$3
. "$(dirname "$0")/hardening.sh"

needed=$(readelf -d "$ahora" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
if [ "$needed" != "libc.so.6" ]; then
  echo "FAIL: needs more than the C library at run time:" $needed
  exit 1
fi
if ldd "$ahora" | grep -E 'libstdc\+\+|libgcc_s'; then
  echo "FAIL: loads the C++ runtime"
  exit 1
fi
check_hardening "$hardening_check" "$cxx" "$ahora"
