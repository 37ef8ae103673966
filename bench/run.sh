#!/usr/bin/env bash
# Measures whole runs of ahora and of its peers where they cost: wall time, against an empty
# static process (musl, _exit(0)) in alternating pairs on one CPU (bench/wall.cpp; RUNS starts a
# program per round, the median of ROUNDS rounds and their spread), beside each program's
# instructions (callgrind, the median of 5 runs) and system calls (strace, where installed).
# System calls, page faults and a process's teardown cost time that no instruction count shows.
#
# The programs: the empty process; the musl floor and the glibc floor (bench/floor.cpp: time,
# localtime_r and a write of the report's 36 bytes; linked as static/ahora and as ahora are);
# static/ahora; ahora; GNU date and BusyBox date writing a line of the same form.  Each runs as the
# same short path, in `env -i` with TZ=Europe/Madrid (musl's start-up reads the program's path).
# Needs a C++ compiler, CMake, musl-dev and valgrind.
set -euo pipefail
if ! command -v valgrind >/dev/null; then
  echo "bench/run.sh: valgrind is missing: apt-get install valgrind" >&2
  exit 1
fi
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build/bench/release
runs=${RUNS:-1000}
rounds=${ROUNDS:-5}
zone=${ZONE:-Europe/Madrid}

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DAHORA_TESTS=OFF -DAHORA_DOS=OFF \
  -DAHORA_WINDOWS=OFF -DAHORA_LINUX=OFF -DAHORA_STATIC=ON -DAHORA_PACKAGES=OFF >/dev/null
cmake --build "$build" --target ahora bench_floor bench_wall >/dev/null
# The musl programs are targets only where musl-dev is installed.
if ! cmake --build "$build" --target ahora_static_stripped bench_empty_static \
  bench_floor_static >/dev/null 2>&1; then
  echo "bench/run.sh: static/ahora and the musl floors cannot be built: apt-get install musl-dev" >&2
  exit 1
fi

# Every program runs from here, one at a time.
stage=/tmp/ahora-bench
mkdir -p "$stage"
empty=$stage/empty
cp "$build/bench_empty_static" "$empty"
in_env() { env -i PATH=/usr/bin:/bin TZ="$zone" LANG=C.UTF-8 "$@"; }

instructions() {
  for _ in 1 2 3 4 5; do
    in_env valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
      sed -n 's/^==[0-9]*== Collected : \([0-9]*\)$/\1/p'
  done | sort -n | sed -n 3p
}

system_calls() {
  if ! command -v strace >/dev/null; then
    echo "-"
    return
  fi
  in_env strace -qq -o "$stage/trace" "$@" >/dev/null
  wc -l <"$stage/trace"
}

line='+%nAhora es: L.%-d.%-m.%Y, %H:%M:%S'
declare -A insn
printf '%-22s %7s %13s %12s %13s\n' program wall spread instructions "system calls"
# row KEY LABEL FILE [ARG...]: FILE staged under its own name (BusyBox takes its applet from it).
row() {
  local key=$1 label=$2 file=$3
  shift 3
  local staged=$stage/run
  [ "$key" = busybox ] && staged=$stage/busybox
  cp "$file" "$staged"
  local median low high
  read -r median low high < <(in_env "$build/bench_wall" "$runs" "$rounds" "$empty" "$staged" "$@")
  insn[$key]=$(instructions "$staged" "$@")
  printf '%-22s %7s %13s %12s %13s\n' "$label" "$median" "$low-$high" "${insn[$key]}" \
    "$(system_calls "$staged" "$@")"
  rm -f "$staged"
}
row empty "empty static process" "$build/bench_empty_static"
row musl "musl floor" "$build/bench_floor_static"
row static "static/ahora" "$build/static/ahora"
row glibc "glibc floor" "$build/bench_floor"
row ahora "ahora" "$build/ahora"
row date "GNU date" "$(command -v date)" "$line"
if command -v busybox >/dev/null; then
  row busybox "BusyBox date" "$(command -v busybox)" date "$line"
fi
echo "wall: the median of $rounds rounds of $runs runs, as a multiple of the empty process's time"

# Each program against its own floor, timed in pairs with it.
against() {
  local label=$1 program=$2 floor=$3 key=$4 floor_key=$5 wall_target=$6 insn_target=$7
  cp "$program" "$stage/run"
  cp "$floor" "$stage/floor"
  local median low high
  read -r median low high < <(in_env "$build/bench_wall" "$runs" "$rounds" "$stage/floor" "$stage/run")
  awk -v label="$label" -v m="$median" -v l="$low" -v h="$high" -v i="${insn[$key]}" \
    -v f="${insn[$floor_key]}" -v wt="$wall_target" -v it="$insn_target" 'BEGIN {
    printf "%-26s wall %.3f (%.3f-%.3f; target at most %s)\n", label, m, l, h, wt
    printf "%-26s instructions %d / %d = %.3f (%s)\n", "", i, f, i / f, it }'
}
against "static/ahora / musl floor" "$build/static/ahora" "$build/bench_floor_static" static musl \
  1.02 "target at most 6,000 instructions, goal 4,500"
against "ahora / glibc floor" "$build/ahora" "$build/bench_floor" ahora glibc 1.01 \
  "target at most 1.01, goal 0.97"
rm -rf "$stage"
