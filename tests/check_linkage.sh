#!/bin/sh
# The host program needs the C library alone at run time, and is hardened as distributions harden
# their packages.  usage: check_linkage.sh AHORA HARDENING-CHECK
set -eu
ahora=$1
hardening_check=$2

needed=$(readelf -d "$ahora" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
if [ "$needed" != "libc.so.6" ]; then
  echo "FAIL: needs more than the C library at run time:" $needed
  exit 1
fi
if ldd "$ahora" | grep -E 'libstdc\+\+|libgcc_s'; then
  echo "FAIL: loads the C++ runtime"
  exit 1
fi
# Debian's own start-up files carry no CET marks, so no program linked here can show control-flow
# protection; every other check must pass.
"$hardening_check" --nocfprotection "$ahora"
