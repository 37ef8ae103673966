#!/usr/bin/env bash
# Measures whole runs of ahora and of its peers where they cost, and says whether the targets are
# met.  Wall time (bench/wall.cpp): each run timed on its own (vfork, execve, wait4) at nice -20
# where that is allowed, on one CPU, in groups of four against the empty process (empty, program,
# program, empty); a round of RUNS runs gives the median program run over the median empty run,
# and the row gives the median of ROUNDS rounds with the lowest and highest as its spread.  Beside
# it: minor page faults per run (ru_minflt from wait4), instructions (callgrind, the median of 3
# runs) and system calls (strace).  The empty process against itself is the control row, first
# and last: where either is off by more than 1 %, the machine is too noisy for a verdict on time.
# Then static/ahora against the musl floor and ahora against the glibc floor, each timed with its
# floor as the base, in each zone of ZONES; those ratios have control rows of their own, each floor
# against itself, first and last, which decide alike whether they get a verdict.
#
# The programs: the empty process; the musl floor and the glibc floor (bench/floor.cpp: time,
# localtime_r and a write of the report's 36 bytes; linked as static/ahora and as ahora are);
# static/ahora; ahora; GNU date and BusyBox date writing a line of the same form.  Each runs as the
# same short path, in `env -i` with TZ set to the first of ZONES (musl's start-up reads the
# program's path), from a staging folder of the run's own.
# The static programs of the other architectures, wherever a build made them
# (LINUX_BUILD/<architecture>/static/ahora, LINUX_BUILD being build/test by default), run under
# QEMU for their instruction counts alone: QEMU runs one guest instruction per block and logs each.
# Needs a C++ compiler, CMake, musl-dev, valgrind and strace; QEMU (qemu-user) for the others.
set -euo pipefail
for tool in valgrind strace; do
  if ! command -v $tool >/dev/null; then
    echo "bench/run.sh: $tool is missing: apt-get install $tool" >&2
    exit 1
  fi
done
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build/bench/release
runs=${RUNS:-400}
rounds=${ROUNDS:-15}
# The program reads a zone file's version 2+ part alone, into the start of its zone buffer, whose
# first page it shares with the data that start-up writes: a part that fits the rest of that page
# (its free tail) costs no page fault.  Madrid's is one of the smallest; New York's and Hebron's
# are larger, Hebron's the largest of tzdata.  The largest zone file of the zone directory, by the
# part that is read, is timed too where ZONES does not name it.
zones=${ZONES:-Europe/Madrid America/New_York Asia/Hebron}
first_zone=${zones%% *}
zone=$first_zone
linux_build=${LINUX_BUILD:-$top/build/test}
zone_directory=/usr/share/zoneinfo

# part_size FILE SIZE: the bytes of FILE, of SIZE bytes, from its second header on, past the first
# header and the version 1 block that its counts announce (0 for a file of version 1).
part_size() {
  local -a c
  read -r -a c < <(od -An -v -tu1 -j4 -N40 "$1" | tr '\n' ' ')
  if [ "${#c[@]}" != 40 ] || [ "${c[0]}" -lt 50 ]; then
    echo 0
    return
  fi
  local i n=()
  for i in 16 20 24 28 32 36; do # isut isstd leap time type chars
    n+=($(((c[i] << 24) + (c[i + 1] << 16) + (c[i + 2] << 8) + c[i + 3])))
  done
  echo $(($2 - 44 - (n[0] + n[1] + 8 * n[2] + 5 * n[3] + 6 * n[4] + n[5])))
}
# The files by size, largest first, until no part of a smaller file can be larger.
largest_zone='' largest_part=0
while IFS=' ' read -r -d '' file_size file; do
  [ "$file_size" -gt "$largest_part" ] || break
  [ "$(head -c 4 "$file")" = TZif ] || continue
  size=$(part_size "$file" "$file_size")
  if [ "$size" -gt "$largest_part" ]; then
    largest_part=$size largest_zone=${file#"$zone_directory"/}
  fi
done < <(find "$zone_directory" -type f ! -path '*/right/*' ! -path '*/posix/*' -printf '%s %p\0' |
  sort -znr)
case " $zones " in
  *" $largest_zone "*) ;;
  *) zones="$zones $largest_zone" ;;
esac

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DAHORA_TESTS=OFF -DAHORA_DOS=OFF \
  -DAHORA_WINDOWS=OFF -DAHORA_LINUX=OFF -DAHORA_STATIC=ON -DAHORA_PACKAGES=OFF >/dev/null
cmake --build "$build" --target ahora bench_floor bench_wall >/dev/null
# The musl programs are targets only where musl-dev is installed.
if ! cmake --build "$build" --target ahora_static_stripped bench_empty_static \
  bench_floor_static >/dev/null 2>&1; then
  echo "bench/run.sh: static/ahora and the musl floors cannot be built: apt-get install musl-dev" >&2
  exit 1
fi

# The free tail of the zone buffer's first page, in the program as built.
page=$(getconf PAGESIZE)
buffer=$(nm "$build/static/unstripped/ahora" | sed -n 's/^\([0-9a-f]*\) [bB] zone_bytes$/\1/p')
free_tail=$((page - 0x$buffer % page))
echo "static/ahora's zone buffer: $free_tail bytes free in its first page"
echo "the largest version 2+ part of a zone file: $largest_part bytes ($largest_zone)"
echo

# Every program runs from here, one at a time.
stage=$(mktemp -d "${TMPDIR:-/tmp}/ahora-bench.XXXXXX")
trap 'rm -rf "$stage"' EXIT
empty=$stage/empty
cp "$build/bench_empty_static" "$empty"
in_env() { env -i PATH=/usr/bin:/bin TZ="$zone" LANG=C.UTF-8 "$@"; }

instructions() {
  for _ in 1 2 3; do
    in_env valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
      sed -n 's/^==[0-9]*== Collected : \([0-9]*\)$/\1/p'
  done | sort -n | sed -n 2p
}

system_calls() {
  in_env strace -qq -o "$stage/trace" "$@" >/dev/null
  wc -l <"$stage/trace"
}

line='+%nAhora es: L.%-d.%-m.%Y, %H:%M:%S'
declare -A ratio faults insn
nice_level=
format='%-32s %7s %13s %11s %12s %12s\n'
printf "$format" program "x empty" spread "page faults" instructions "system calls"
# row KEY LABEL FILE [ARG...]: FILE staged under its own name (BusyBox takes its applet from it),
# timed against the empty process.
row() {
  local key=$1 label=$2 file=$3
  shift 3
  local staged=$stage/run
  [ "$key" = busybox ] && staged=$stage/busybox
  cp "$file" "$staged"
  local low high base_faults
  read -r "ratio[$key]" low high "faults[$key]" base_faults nice_level \
    < <(in_env "$build/bench_wall" "$runs" "$rounds" "$empty" "$staged" "$@")
  insn[$key]=$(instructions "$staged" "$@")
  printf "$format" "$label" "${ratio[$key]}" "$low-$high" "${faults[$key]}" "${insn[$key]}" \
    "$(system_calls "$staged" "$@")"
  rm -f "$staged"
}
row control "empty process (control)" "$build/bench_empty_static"
row musl "musl floor" "$build/bench_floor_static"
row static "static/ahora" "$build/static/ahora"
for zone in ${zones#"$first_zone"}; do
  row "static $zone" "static/ahora, $zone" "$build/static/ahora"
done
zone=$first_zone
row glibc "glibc floor" "$build/bench_floor"
row ahora "ahora" "$build/ahora"
row date "GNU date" "$(command -v date)" "$line"
if command -v busybox >/dev/null; then
  row busybox "BusyBox date" "$(command -v busybox)" date "$line"
fi
row control_last "empty process (control)" "$build/bench_empty_static"
priority="nice $nice_level"
[ "$nice_level" = -20 ] || priority="nice $nice_level (nice -20 was refused)"
echo "x empty: the median of $rounds rounds of $runs runs, on one CPU at $priority"

# Each program against its own floor, timed in groups of four with it as the base, in each zone;
# each floor against itself first and last.  against KEY LABEL PROGRAM FLOOR
declare -A against_ratio against_faults floor_faults
against() {
  local key=$1 label=$2 program=$3 floor=$4
  cp "$program" "$stage/run"
  cp "$floor" "$stage/floor"
  local low high
  read -r "against_ratio[$key]" low high "against_faults[$key]" "floor_faults[$key]" _ \
    < <(in_env "$build/bench_wall" "$runs" "$rounds" "$stage/floor" "$stage/run")
  printf '%-44s %6s %13s %11s %12s\n' "$label" "${against_ratio[$key]}" "$low-$high" \
    "${against_faults[$key]}" "${floor_faults[$key]}"
  rm -f "$stage/run" "$stage/floor"
}
echo
printf '%-44s %6s %13s %11s %12s\n' "" "x floor" spread "page faults" "the floor's"
controls() {
  against "musl_$1" "musl floor / itself (control)" "$build/bench_floor_static" \
    "$build/bench_floor_static"
  against "glibc_$1" "glibc floor / itself (control)" "$build/bench_floor" "$build/bench_floor"
}
controls first
for zone in $zones; do
  against "static $zone" "static/ahora / musl floor, $zone" "$build/static/ahora" \
    "$build/bench_floor_static"
  against "ahora $zone" "ahora / glibc floor, $zone" "$build/ahora" "$build/bench_floor"
done
zone=$first_zone
controls last

# The verdict: page faults always; wall time only where its control rows are within 1 %.
verdict() {
  awk -v what="$1" -v value="$2" -v limit="$3" -v whose="${4:-}" 'BEGIN {
    printf "%-52s %6s, at most %s%s: %s\n", what, value, limit, whose,
      (value + 0 <= limit + 0 ? "met" : "missed") }'
}
# off RATIO...: whether any of those control ratios is off by more than 1 %.
off() {
  local value
  for value in "$@"; do
    awk -v a="$value" 'BEGIN { exit !(a < 0.99 || a > 1.01) }' && return 0
  done
  return 1
}
echo
verdict "static/ahora page faults, $first_zone" "${against_faults[static $first_zone]}" \
  "${floor_faults[static $first_zone]}" " (the musl floor's)"
for zone in ${zones#"$first_zone"}; do
  verdict "static/ahora page faults, $zone" "${against_faults[static $zone]}" \
    "${against_faults[static $first_zone]}" " ($first_zone's)"
done
if off "${ratio[control]}" "${ratio[control_last]}"; then
  echo "empty process controls ${ratio[control]} and ${ratio[control_last]}: off by more than" \
    "1 %, the machine is too noisy for a verdict on time against it"
else
  verdict "static/ahora x the empty process, $first_zone" "${ratio[static]}" 1.15
  for zone in ${zones#"$first_zone"}; do
    verdict "static/ahora x the empty process, $zone" "${ratio[static $zone]}" 1.15
  done
fi
if off "${against_ratio[musl_first]}" "${against_ratio[musl_last]}" \
  "${against_ratio[glibc_first]}" "${against_ratio[glibc_last]}"; then
  echo "floor controls ${against_ratio[musl_first]}, ${against_ratio[glibc_first]}," \
    "${against_ratio[musl_last]} and ${against_ratio[glibc_last]}: off by more than 1 %, the" \
    "machine is too noisy for a verdict on time against the floors"
else
  for zone in $zones; do
    verdict "static/ahora x the musl floor, $zone" "${against_ratio[static $zone]}" 1.00
  done
  for zone in $zones; do
    verdict "ahora x the glibc floor, $zone" "${against_ratio[ahora $zone]}" 0.97
  done
fi
zone=$first_zone

# The static programs of the other architectures: instructions under QEMU, beside x86-64's
# counted alike.  QEMU 8.1 renamed -singlestep.
echo
if ! command -v qemu-x86_64 >/dev/null; then
  echo "no QEMU: apt-get install qemu-user for the instruction counts of the other architectures"
  exit 0
fi
one_per_block=-singlestep
qemu-x86_64 -h | grep -q -- -one-insn-per-tb && one_per_block=-one-insn-per-tb
qemu_instructions() {
  in_env "$@" >/dev/null
  grep -c '^Trace' "$stage/qemu.log"
}
printf '%-24s %12s   (under QEMU, from %s)\n' "static/ahora" instructions "${linux_build#"$top"/}"
declare -A qemu_name=([amd64]=x86_64 [arm64]=aarch64 [armel]=arm [armhf]=arm [i386]=i386
  [mips64el]=mips64el [mipsel]=mipsel [ppc64el]=ppc64le [riscv64]=riscv64 [s390x]=s390x)
printf '%-24s %12s\n' "amd64 (this build)" \
  "$(qemu_instructions qemu-x86_64 $one_per_block -d nochain,exec -D "$stage/qemu.log" \
    "$build/static/ahora")"
for arch in arm64 armel armhf i386 mips64el mipsel ppc64el riscv64 s390x; do
  program=$linux_build/$arch/static/ahora
  qemu=qemu-${qemu_name[$arch]}
  if [ ! -x "$program" ]; then
    printf '%-24s %12s   (no %s)\n' "$arch" - "${program#"$top"/}"
  elif ! command -v "$qemu" >/dev/null; then
    printf '%-24s %12s   (no %s)\n' "$arch" - "$qemu"
  else
    printf '%-24s %12s\n' "$arch" \
      "$(qemu_instructions "$qemu" $one_per_block -d nochain,exec -D "$stage/qemu.log" "$program")"
  fi
done
