#!/usr/bin/env bash
# Counts the instructions of one run with callgrind, which gives the same figure on a busy machine,
# and compares ahora's release build with two programs: a floor that only reads the local time and
# writes a constant line of the report's length (built with the same flags), and GNU date printing
# a line of the same form; then the static program (static/ahora, built where musl-dev is
# installed) against the dynamic one and GNU date.  Each runs in the same small environment, with
# the UTF-8 locale that a Debian user has by default; date's figure in the C locale is shown as
# well.  Each figure is the median of RUNS runs (5 unless set), so that a run whose second ticks
# over between two clock reads does not count; every program runs as the same short path, since
# musl's start-up reads the program's path.  Needs valgrind, a C compiler and CMake.
set -euo pipefail
if ! command -v valgrind >/dev/null; then
  echo "bench/instructions.sh: valgrind is missing: apt-get install valgrind" >&2
  exit 1
fi
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build/bench
runs=${RUNS:-5}

cmake -S "$top" -B "$build/release" -DCMAKE_BUILD_TYPE=Release -DAHORA_TESTS=OFF -DAHORA_DOS=OFF \
  -DAHORA_WINDOWS=OFF -DAHORA_ARM=OFF -DAHORA_PACKAGES=OFF >/dev/null
cmake --build "$build/release" >/dev/null
ahora=$build/release/ahora
# The floor is compiled with the flags that the release build gave ahora.
flags=$(sed -n 's/^CXX_FLAGS = //p; s/^CXX_DEFINES = //p' "$build/release/CMakeFiles/ahora.dir/flags.make" |
  tr ' ' '\n' | grep -E '^-(O|D_FORTIFY|fstack|fcf|fPIE)' | tr '\n' ' ')
cc $flags -pie -Wl,-z,relro,-z,now -o "$build/floor" "$top/bench/floor.c"

# The median count of $runs runs of one program, copied to the same short path each time.
path=/tmp/ahora-bench/run
instructions() {
  mkdir -p "$(dirname "$path")"
  cp "$1" "$path"
  shift
  for _ in $(seq "$runs"); do
    env -i PATH=/usr/bin:/bin TZ=Europe/Madrid LANG="${LANG_FOR_RUN:-C.UTF-8}" \
      valgrind --tool=callgrind --callgrind-out-file=/dev/null "$path" "$@" 2>&1 >/dev/null |
      sed -n 's/^==[0-9]*== Collected : \([0-9]*\)$/\1/p'
  done | sort -n | sed -n "$(((runs + 1) / 2))p"
  rm -f "$path"
}

line='+%nAhora es: L.%-d.%-m.%Y, %H:%M:%S'
ours=$(instructions "$ahora")
floor=$(instructions "$build/floor")
date=$(instructions "$(command -v date)" "$line")
date_c=$(LANG_FOR_RUN=C instructions "$(command -v date)" "$line")
static=
if [ -x "$build/release/static/ahora" ]; then
  static=$(instructions "$build/release/static/ahora")
fi

echo "each figure: the median of $runs runs, each run as $path"
awk -v ours="$ours" -v floor="$floor" -v date="$date" -v date_c="$date_c" -v static="$static" '
BEGIN {
  printf "instructions of one run: ahora %d, floor %d, GNU date %d (%d in the C locale)\n",
    ours, floor, date, date_c
  printf "ahora / floor    = %.3f  (target at most 1.05)\n", ours / floor
  printf "ahora / GNU date = %.3f  (target at most 0.5; %.3f against date in the C locale)\n",
    ours / date, ours / date_c
  if (static == "") {
    print "static ahora: not built (musl-dev is not installed)"
  } else {
    printf "static ahora: %d instructions  (target at most 8000, goal 6000)\n", static
    printf "static / ahora    = %.3f\n", static / ours
    printf "static / GNU date = %.3f  (%.3f against date in the C locale)\n", static / date,
      static / date_c
  }
}'
