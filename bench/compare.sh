#!/usr/bin/env bash
# Whole-process comparison of quillion-cli with other pi programs of its class,
# one after the other on this machine: MPFR's mpfr_const_pi (bench/peers) and
# CLN's pi (Debian package "pi", when installed). Wall time and peak memory of
# each, and quillion's time as a fraction of each peer's.
# Usage: bench/compare.sh [BUILD_DIR] [SIZE ...]    (default sizes: 16K 1M 4M 32M)
# QUILLION_ARGS="--memory 128M" passes extra arguments to quillion-cli.
# PEERS="cln" (or "mpfr", or "") runs only those peers; the default is both.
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

# Runs a command in the scratch directory; prints "seconds peak_kib".
measure() {
  rm -rf "$work/run" && mkdir "$work/run"
  local start end
  start=$(date +%s%N)
  (cd "$work/run" && /usr/bin/time -f "%M" -o "$work/time" "$@" >"$work/out" 2>"$work/err") || {
    echo "failed: $*" >&2; cat "$work/err" >&2; return 1; }
  end=$(date +%s%N)
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", (b - a) / 1e9 }') $(cat "$work/time")"
}

printf '%-6s %12s %10s %12s %10s %12s %10s %9s %9s\n' size quillion_s peak_MB mpfr_s peak_MB cln_s peak_MB q/mpfr q/cln
for size in "${sizes[@]}"; do
  d=$(decimals "$size")
  read -r qs qm < <(measure "$build/quillion-cli" "$size" ${QUILLION_ARGS:-})
  if [[ "$peers" == *" mpfr "* ]]; then
    read -r ms mm < <(measure "$build/bench/mpfr-pi" "$d" pi.txt)
  else
    ms=nan; mm=0
  fi
  if [ -n "$cln" ]; then
    read -r cs cm < <(measure sh -c "\"$cln\" $d > pi.txt")
  else
    cs=nan; cm=0
  fi
  awk -v s="$size" -v qs="$qs" -v qm="$qm" -v ms="$ms" -v mm="$mm" -v cs="$cs" -v cm="$cm" 'BEGIN {
    printf "%-6s %12.3f %10.1f %12s %10.1f %12s %10.1f %9s %9s\n", s, qs, qm / 1024,
      (ms == "nan" ? "-" : sprintf("%.3f", ms)), mm / 1024, (cs == "nan" ? "-" : sprintf("%.3f", cs)), cm / 1024,
      (ms == "nan" ? "-" : sprintf("%.2f", qs / ms)), (cs == "nan" ? "-" : sprintf("%.2f", qs / cs)) }'
done
