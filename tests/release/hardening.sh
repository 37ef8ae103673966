# hardening-check asked for all that a program's architecture and its start files can give; sourced
# by the linkage checks.  usage: check_hardening HARDENING-CHECK CXX PROGRAM
#
# hardening-check asks every program for x86's control-flow marks (CET: IBT and SHSTK) and, from
# Debian 13 on, for AArch64's (BTI and PAC).  The linker gives a program a mark only when every
# object that it links carries it, the system's start files included, so each mark is asked for
# where the program is of that processor and the start files that CXX links carry it; elsewhere
# the check is left out, and says why.  Every other check always holds.  Its "Read-only
# relocations" reads the PT_GNU_RELRO header, which the loader of these dynamically linked
# programs acts on; a static program has no loader (e2e/e2e_relro.py checks its protection).

# Whether every start file that CXX links into a position-independent program carries `mark` in
# its GNU property note (readelf's "Properties:" line, as hardening-check reads it).
start_files_carry() {
  for file in Scrt1.o crti.o crtn.o crtbeginS.o crtendS.o; do
    path=$("$1" -print-file-name="$file")
    [ -f "$path" ] || return 1
    readelf -n "$path" | grep -q "Properties: $2" || return 1
  done
}

check_hardening() {
  tool=$1 cxx=$2 program=$3 options=
  machine=$(readelf -h "$program" | sed -n 's/^ *Machine: *//p')
  case $machine in
    *X86-64* | *80386*) x86=1 aarch64= ;;
    AArch64) x86= aarch64=1 ;;
    *) x86= aarch64= ;;
  esac
  if [ -z "$x86" ]; then
    echo "control-flow marks (CET): not asked, $machine code has none"
    options="$options --nocfprotection"
  elif ! start_files_carry "$cxx" "x86 feature: IBT, SHSTK"; then
    echo "control-flow marks (CET): not asked, not every start file of $cxx carries them"
    options="$options --nocfprotection"
  fi
  if "$tool" --help 2>&1 | grep -q -- --nobranchprotection; then
    if [ -z "$aarch64" ]; then
      echo "branch protection (BTI, PAC): not asked, $machine code has none"
      options="$options --nobranchprotection"
    elif ! start_files_carry "$cxx" "AArch64 feature: BTI, PAC"; then
      echo "branch protection (BTI, PAC): not asked, not every start file of $cxx carries them"
      options="$options --nobranchprotection"
    fi
  fi
  # shellcheck disable=SC2086 # the options, one a word
  "$tool" $options "$program"
}
