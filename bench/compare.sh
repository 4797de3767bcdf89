#!/usr/bin/env bash
# Whole-process comparison of quillion-cli with other pi programs of its class,
# one after the other on this machine: MPFR's mpfr_const_pi (bench/peers) and
# CLN's pi (Debian package "pi", when installed). Wall time and peak memory of
# each, and quillion's time as a fraction of each peer's.
# Usage: bench/compare.sh [BUILD_DIR] [SIZE ...]    (default sizes: 16K 1M 4M 32M)
# QUILLION_ARGS="--memory 128M" passes extra arguments to quillion-cli.
# PEERS="cln" (or "mpfr", or "") runs only those peers; the default is both.
# RUNS=N runs every program N times per size, taking turns, and reports the
# median time (default: 9 for sizes below 1M, where a run takes
# milliseconds, else 1).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(16K 1M 4M 32M)

if [ ! -x /usr/bin/time ]; then
  echo "bench/compare.sh needs /usr/bin/time (Debian package 'time')" >&2
  exit 1
fi
cmake --build "$build" --target quillion-cli mpfr-pi >/dev/null
peers=" ${PEERS-mpfr cln} "
cln=""
[[ "$peers" == *" cln "* ]] && cln=$(command -v pi || true)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

decimals() {
  case "$1" in
    *K) echo $(( ${1%K} * 1024 )) ;;
    *M) echo $(( ${1%M} * 1048576 )) ;;
  esac
}

# Runs a command in a fresh scratch directory; prints "seconds peak_kib".
# The clock is bash's own (no process started to read it), so what is timed
# is the program and the fork and exec of /usr/bin/time around it.
measure_once() {
  rm -rf "$work/run" && mkdir "$work/run"
  cd "$work/run"
  local start=$EPOCHREALTIME
  /usr/bin/time -f "%M" -o "$work/time" "$@" >"$work/out" 2>"$work/err" || {
    echo "failed: $*" >&2; cat "$work/err" >&2; cd - >/dev/null; return 1; }
  local end=$EPOCHREALTIME
  cd - >/dev/null
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }') $(cat "$work/time")"
}

# Median time and largest peak of the lines "seconds peak_kib" of a file.
summarise() {
  sort -n "$1" | awk '{ t[NR] = $1; if ($2 > m) m = $2 } END { printf "%s %d\n", t[int((NR + 1) / 2)], m }'
}

printf '%-6s %12s %10s %12s %10s %12s %10s %9s %9s\n' size quillion_s peak_MB mpfr_s peak_MB cln_s peak_MB q/mpfr q/cln
for size in "${sizes[@]}"; do
  d=$(decimals "$size")
  runs=${RUNS:-$([ "$d" -lt 1048576 ] && echo 9 || echo 1)}
  # The programs take turns, run after run, so that a machine that slows
  # down or speeds up over the minutes weighs on all of them alike.
  : >"$work/q" && : >"$work/m" && : >"$work/c"
  for _ in $(seq "$runs"); do
    measure_once "$build/quillion-cli" "$size" ${QUILLION_ARGS:-} >>"$work/q"
    if [[ "$peers" == *" mpfr "* ]]; then measure_once "$build/bench/mpfr-pi" "$d" pi.txt >>"$work/m"; fi
    if [ -n "$cln" ]; then measure_once sh -c "\"$cln\" $d > pi.txt" >>"$work/c"; fi
  done
  read -r qs qm < <(summarise "$work/q")
  ms=nan; mm=0; cs=nan; cm=0
  if [ -s "$work/m" ]; then read -r ms mm < <(summarise "$work/m"); fi
  if [ -s "$work/c" ]; then read -r cs cm < <(summarise "$work/c"); fi
  awk -v s="$size" -v qs="$qs" -v qm="$qm" -v ms="$ms" -v mm="$mm" -v cs="$cs" -v cm="$cm" 'BEGIN {
    printf "%-6s %12.3f %10.1f %12s %10.1f %12s %10.1f %9s %9s\n", s, qs, qm / 1024,
      (ms == "nan" ? "-" : sprintf("%.3f", ms)), mm / 1024, (cs == "nan" ? "-" : sprintf("%.3f", cs)), cm / 1024,
      (ms == "nan" ? "-" : sprintf("%.2f", qs / ms)), (cs == "nan" ? "-" : sprintf("%.2f", qs / cs)) }'
done
