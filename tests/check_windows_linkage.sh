#!/bin/sh
# ahora.exe imports from no DLL but those that every Windows ships.  usage: check_windows_linkage.sh EXE
set -eu
dlls=$(x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort | tr '\n' ' ')
if [ "$dlls" != "KERNEL32.dll msvcrt.dll " ]; then
  echo "FAIL: ahora.exe imports from: $dlls"
  exit 1
fi
