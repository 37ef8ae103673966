#!/bin/sh
# ahora.exe imports from KERNEL32.dll alone (no C runtime's DLL, which is not an interface for
# applications), and ships stripped, with no link time in its header.  usage: check_windows_linkage.sh EXE
set -eu
status=0
dlls=$(x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort | tr '\n' ' ')
if [ "$dlls" != "KERNEL32.dll " ]; then
  echo "FAIL: ahora.exe imports from: $dlls"
  status=1
fi
# The COFF header follows "PE\0\0" at the offset that the DOS header keeps at 0x3c; its time stamp,
# symbol table pointer and symbol count are the 4-byte fields at 8, 12 and 16 bytes from there.
pe=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
set -- "$1" $(od -An -tu4 -j$((pe + 8)) -N12 "$1")
if [ "$2" != 0 ]; then
  echo "FAIL: ahora.exe carries the link time $2 in its header"
  status=1
fi
if [ "$3 $4" != "0 0" ]; then
  echo "FAIL: ahora.exe keeps a symbol table ($4 symbols)"
  status=1
fi
debug=$(x86_64-w64-mingw32-objdump -h "$1" | awk '$2 ~ /^\.debug/ { print $2 }' | tr '\n' ' ')
if [ -n "$debug" ]; then
  echo "FAIL: ahora.exe keeps debugging sections: $debug"
  status=1
fi
exit $status
