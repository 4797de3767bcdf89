#!/usr/bin/env bash
# The same run from the desktop window (driven in a virtual X server by
# docs/drive-window.sh) and from quillion-cli, taking turns, PAIRS times.
# Prints each pair, then the mean and median of each and the window's time
# as a fraction of the console's, and the median of the pairs' own fractions
# (which a machine whose speed drifts from pair to pair moves least). The times are the runs' own, as pi_rec.dat
# records them (from the Start box closing to the digits written).
# Usage: bench/window-vs-console.sh [BUILD_DIR] [SIZE] [PAIRS]   (default: build 4M 6)
# Needs Xvfb, xdotool and ImageMagick's import (see docs/drive-window.sh).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
size=${2:-4M}
pairs=${3:-6}
here=$(cd "$(dirname "$0")/.." && pwd)
sizes=(16K 32K 64K 128K 256K 512K 1M 2M 4M 8M 16M 32M)
index=-1
for i in "${!sizes[@]}"; do [ "${sizes[$i]}" = "$size" ] && index=$i; done
[ "$index" -ge 0 ] || { echo "unknown size $size" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%-5s %10s %10s\n' pair window_ms console_ms
for p in $(seq "$pairs"); do
  window=$("$here/docs/drive-window.sh" "$build/quillion" "$index" | cut -d' ' -f1)
  rm -rf "$work/run" && mkdir "$work/run"
  console=$(cd "$work/run" && "$build/quillion-cli" "$size" --json | grep -o '"elapsed_ms":[0-9]*' | head -1 | cut -d: -f2)
  printf '%-5s %10s %10s\n' "$p" "$window" "$console"
done | tee "$work/pairs"
awk '
  { w[NR] = $2; c[NR] = $3; r[NR] = $2 / $3; sw += $2; sc += $3 }
  function median(a, n,   i, j, t) {
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  END {
    n = NR; mw = median(w, n); mc = median(c, n)
    printf "mean   %10.0f %10.0f   window/console %.3f\n", sw / n, sc / n, sw / sc
    printf "median %10.0f %10.0f   window/console %.3f\n", mw, mc, mw / mc
    printf "median of the pairs'"'"' window/console: %.3f\n", median(r, n)
  }' "$work/pairs"
