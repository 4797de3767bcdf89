#!/usr/bin/env bash
# Whole-process comparison of quillion-cli with other pi programs of its class,
# one after the other on this machine: MPFR's mpfr_const_pi and Arb's
# arb_const_pi (small programs in bench/peers; arb-pi is built only where
# Debian's libflint-arb-dev is installed) and CLN's pi (Debian package "pi",
# when installed). Wall time and peak memory of each, and quillion's time as a
# fraction of each peer's.
# Usage: bench/compare.sh [BUILD_DIR] [SIZE ...]
#   (default sizes: 16K 64K 1M 4M 32M)
# QUILLION_ARGS="--memory 128M" passes extra arguments to quillion-cli.
# PEERS="cln arb" (any of mpfr, arb, cln, or "") runs only those peers; the
# default is all three. A peer that is not there is left out with a note.
# RUNS=N runs every program N times per size, taking turns, and reports the
# median time (default: 9 for sizes below 1M, where a run takes
# milliseconds, else 1).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(16K 64K 1M 4M 32M)

if [ ! -x /usr/bin/time ]; then
  echo "bench/compare.sh needs /usr/bin/time (Debian package 'time')" >&2
  exit 1
fi
cmake --build "$build" --target quillion-cli >/dev/null
wanted=" ${PEERS-mpfr arb cln} "
# The peers that run: name and program. The programs of bench/peers exist
# only where their library was found when the build was configured.
names=() programs=()
for peer in mpfr arb; do
  [[ "$wanted" == *" $peer "* ]] || continue
  if cmake --build "$build" --target "$peer-pi" >/dev/null 2>&1; then
    names+=("$peer") programs+=("$build/bench/$peer-pi")
  else
    echo "note: $build has no $peer-pi (its library was missing when it was configured): $peer left out" >&2
  fi
done
if [[ "$wanted" == *" cln "* ]]; then
  if cln=$(command -v pi); then
    names+=(cln) programs+=("$cln")
  else
    echo "note: no CLN pi on PATH (Debian package pi): cln left out" >&2
  fi
fi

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

# One run of a peer for d decimals, in the current scratch directory.
run_peer() {  # index, decimals
  if [ "${names[$1]}" = cln ]; then
    measure_once sh -c "\"${programs[$1]}\" $2 > pi.txt"
  else
    measure_once "${programs[$1]}" "$2" pi.txt
  fi
}

printf '%-6s %12s %10s' size quillion_s peak_MB
for name in "${names[@]}"; do printf ' %12s %10s' "${name}_s" peak_MB; done
for name in "${names[@]}"; do printf ' %9s' "q/$name"; done
printf '\n'
for size in "${sizes[@]}"; do
  d=$(decimals "$size")
  runs=${RUNS:-$([ "$d" -lt 1048576 ] && echo 9 || echo 1)}
  # The programs take turns, run after run, so that a machine that slows
  # down or speeds up over the minutes weighs on all of them alike.
  : >"$work/q"
  for i in "${!names[@]}"; do : >"$work/p$i"; done
  for _ in $(seq "$runs"); do
    measure_once "$build/quillion-cli" "$size" ${QUILLION_ARGS:-} >>"$work/q"
    for i in "${!names[@]}"; do run_peer "$i" "$d" >>"$work/p$i"; done
  done
  read -r qs qm < <(summarise "$work/q")
  line=$(printf '%-6s %12.3f %10.1f' "$size" "$qs" "$(awk -v m="$qm" 'BEGIN { print m / 1024 }')")
  ratios=""
  for i in "${!names[@]}"; do
    read -r ps pm < <(summarise "$work/p$i")
    line+=$(awk -v s="$ps" -v m="$pm" 'BEGIN { printf " %12.3f %10.1f", s, m / 1024 }')
    ratios+=$(awk -v q="$qs" -v s="$ps" 'BEGIN { printf " %9.2f", q / s }')
  done
  echo "$line$ratios"
done
