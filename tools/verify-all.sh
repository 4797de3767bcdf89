#!/usr/bin/env bash
# Computes every size with quillion-cli in a scratch directory and compares
# pi_data.txt byte for byte with the file built from MPFR's digits.
# Usage: tools/verify-all.sh [BUILD_DIR] [SIZE ...]   (default: all twelve)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(16K 32K 64K 128K 256K 512K 1M 2M 4M 8M 16M 32M)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
for size in "${sizes[@]}"; do
  mkdir -p "$work/$size"
  start=$(date +%s.%N)
  if ! (cd "$work/$size" && "$build/quillion-cli" "$size" >run.log 2>&1); then
    echo "$size: FAILED (exit status), log:"; cat "$work/$size/run.log"; failed=1; continue
  fi
  end=$(date +%s.%N)
  "$build/tools/pi-expected" "$size" >"$work/$size/expected.txt"
  if cmp -s "$work/$size/pi_data.txt" "$work/$size/expected.txt"; then
    printf '%-5s identical  %10d bytes  %8.2f s\n' "$size" "$(stat -c %s "$work/$size/pi_data.txt")" "$(awk -v a="$start" -v b="$end" 'BEGIN{print b-a}')"
  else
    echo "$size: DIFFERENT"; cmp "$work/$size/pi_data.txt" "$work/$size/expected.txt" | head -1; failed=1
  fi
  rm -f "$work/$size"/*.txt
done
exit $failed
