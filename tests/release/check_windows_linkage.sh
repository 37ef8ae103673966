#!/bin/sh
# ahora.exe imports from KERNEL32.dll alone (no C runtime's DLL, which is not an interface for
# applications), and ships stripped, with no link time in its header.  The 32-bit one (nt4) is a
# console program for Windows NT 4.0 and 95 on: its header asks for version 4.0 of the system and
# of the subsystem, and it imports only functions that the KERNEL32.dll of both exports.  Its
# version resource, as binutils' windres reads it back, gives the project's VERSION, the name of
# CONTACT as the company, the product, the file's name and the licence's copyright.
# usage: check_windows_linkage.sh EXE VERSION CONTACT [nt4]
set -eu
status=0
version=$2 company=${3% <*}
resource=$(x86_64-w64-mingw32-windres -i "$1" -O rc 2>&1 || true)
numbers=$(echo "$version" | sed 's/\./, /g')
copyright=$(grep -m1 '^Copyright ' "$(dirname "$0")/../../LICENSE")
for expected in " FILEVERSION $numbers, 0" " PRODUCTVERSION $numbers, 0" \
                "      VALUE \"CompanyName\", \"$company\"" \
                "      VALUE \"FileDescription\", \"The local date and time in Spanish\"" \
                "      VALUE \"FileVersion\", \"$version\"" \
                "      VALUE \"ProductVersion\", \"$version\"" \
                "      VALUE \"ProductName\", \"ahora\"" \
                "      VALUE \"OriginalFilename\", \"ahora.exe\"" \
                "      VALUE \"LegalCopyright\", \"$copyright\""; do
  if ! printf '%s\n' "$resource" | grep -qxF "$expected"; then
    echo "FAIL: the version resource lacks: $expected"
    status=1
  fi
done
if [ "${4:-}" = nt4 ]; then
  # Each of these is in the KERNEL32.dll of Windows 95 and of Windows NT 4.0 (and 3.51).  A
  # function that only later versions have (GetTickCount64, SystemTimeToTzSpecificLocalTime,
  # which 95 lacks, GetConsoleProcessList) is not: a new import is checked before it is added.
  nt4="CloseHandle ExitProcess FileTimeToLocalFileTime FileTimeToSystemTime FormatMessageA
       GetConsoleMode GetFileType GetLastError GetLocalTime GetStdHandle GetSystemTime
       GetSystemTimeAsFileTime GetTimeZoneInformation LocalFree SetLastError WriteConsoleA
       WriteFile"
  header=$(x86_64-w64-mingw32-objdump -p "$1")
  for expected in "Magic 010b" "MajorOSystemVersion 4" "MinorOSystemVersion 0" \
                  "MajorSubsystemVersion 4" "MinorSubsystemVersion 0" "Subsystem 00000003"; do
    name=${expected% *}
    got=$(printf '%s\n' "$header" | awk -v name="$name" '$1 == name { print $2; exit }')
    if [ "$got" != "${expected#* }" ]; then
      echo "FAIL: $name is ${got:-missing}, not ${expected#* }"
      status=1
    fi
  done
  if ! x86_64-w64-mingw32-objdump -f "$1" | grep -q "architecture: i386,"; then
    echo "FAIL: ahora.exe is not i386 code"
    status=1
  fi
  # Each DLL's table of names: a header line ("vma:" and the column names), then one line an
  # import until an empty line.  binutils 2.40 gives "vma Hint/Ord Member-Name", 2.44 "vma Ordinal
  # Hint Member-Name": the name is found by the header's column.
  imports=$(printf '%s\n' "$header" |
            awk '/DLL Name:/ { dll = $3; column = 0; next }
                 dll && $1 == "vma:" { for (i = 1; i <= NF; i++) if ($i == "Member-Name") column = i
                                       next }
                 dll && NF == 0 { dll = ""; column = 0 }
                 dll && column { print $column }')
  if [ -z "$imports" ]; then
    echo "FAIL: ahora.exe imports no function"
    status=1
  fi
  for function in $imports; do
    case " $(echo $nt4) " in
      *" $function "*) ;;
      *) echo "FAIL: imports $function, which Windows NT 4.0 or 95 may lack"; status=1 ;;
    esac
  done
  echo "imports:" $imports
fi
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
