#!/usr/bin/env bash
# Writes src/app/known_digests.inc: the SHA-256 of the correct pi_data.txt of
# each of the twelve sizes, from MPFR's digits (tools/pi_expected.cpp).
# Usage: tools/make-digests.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target pi-expected >/dev/null
out=src/app/known_digests.inc
{
  echo "// SHA-256 of the correct pi_data.txt of each size, 16K ... 32M, computed"
  echo "// from MPFR's digits of pi by tools/make-digests.sh. Do not edit by hand."
  for size in 16K 32K 64K 128K 256K 512K 1M 2M 4M 8M 16M 32M; do
    digest=$("$build/tools/pi-expected" "$size" | sha256sum | cut -d' ' -f1)
    printf '"%s",  // %s\n' "$digest" "$size"
  done
} >"$out.tmp"
mv "$out.tmp" "$out"
echo "wrote $out"
