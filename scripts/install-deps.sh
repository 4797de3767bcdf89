#!/usr/bin/env bash
# Installs the Debian packages that building and testing Quillion need.
# As root it installs what is missing with apt-get; otherwise it prints the
# exact command to run and fails.
set -euo pipefail

packages=(
  cmake ninja-build g++ make pkg-config
  libgtest-dev libbenchmark-dev
  libgmp-dev libmpfr-dev libfftw3-dev libssl-dev  # GMP, MPFR, FFTW and OpenSSL: references of the tests and benchmarks
  libflint-arb-dev  # Arb: the peer bench/arb-pi of bench/compare.sh
  qt6-base-dev
  time
  # make package and its test: dependencies from the linked libraries
  # (dpkg-shlibdeps), the package's checks, manual pages rendered
  dpkg-dev lintian man-db file
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq </dev/null
  apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
else
  echo "Missing build packages. Install them with:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
