#!/usr/bin/env bash
# Where the time of one run goes, and how far each kind of work is from the
# machine's memory bandwidth.
#
#   bench/limit-table.sh BUILD SIZE [quillion-cli options...]
#   e.g. bench/limit-table.sh build 4M
#        COPY_GBS=14.0 bench/limit-table.sh build 32M
#        COUNT_ONLY=1 bench/limit-table.sh build 1M   (the count per part only)
#
# First it counts the transforms of each part of the run (the initial value,
# each loop of the mean, the closing) by length and direction, and their cost
# in full-length transform equivalents (see parts_table below).
#
# Runs BUILD/quillion-cli SIZE once under perf, with uprobes at the entry of
# the routines that sweep the numbers or the transform buffer, and samples of
# the processor time. For each kind of work it prints the calls, the bytes the
# work must move between the processor and memory (the model below), the time
# the samples give it, the bandwidth that time reaches, and that bandwidth as
# a share of COPY_GBS, the one-thread copy bandwidth of this machine (measured
# by bench/bandwidth-bench over arrays of the transform buffer's order of
# size when not given).
#
# The model of bytes, per call (n words of 4 bytes, N = 2^m doubles):
#   transform (either way)  2 x 8N per sweep of the whole buffer; the sweeps
#                           are the passes whose blocks do not fit in the
#                           second-level cache (L2_BYTES, 2 MiB by default),
#                           and at least one
#   pointwise product       read 16N and write 8N (a square reads 8N); it
#                           runs inside the inverse transform, block by block
#   staging                 read 4 bytes a word from the file, write 16
#   rounding                read and write 8 bytes a coefficient (the
#                           in-core products round inside the inverse
#                           transform's last pass instead; their count is
#                           shown apart and the rounding sweep is only the
#                           out-of-core products' and the rare fallback)
#   carry release           read 16 bytes a word, write 4 to the file
#   elementwise             read 4 bytes a word of each operand, write 4
#   tail terms              read 4 bytes a word of n/2 words, read and write
#                           16 bytes each
# Block transfers are counted apart; the kernel's copies of them are the
# "kernel" row's time.
#
# Needs root (uprobes) and perf; the probes it adds are removed at the end.
set -euo pipefail

build=${1:?usage: limit-table.sh BUILD SIZE [options]}
size=${2:?usage: limit-table.sh BUILD SIZE [options]}
shift 2
cli=$(realpath "$build/quillion-cli")
l2=${L2_BYTES:-2097152}


case "$("$cli" --info | sed -n 's/^Instruction set: //p')" in
  AVX-512) isa=avx512 ;;
  AVX2) isa=avx2 ;;
  *) isa=generic ;;
esac

# The address of the first global function whose mangled name matches.
symbol() { nm "$cli" | awk -v pat="$1" '!found && $2 == "T" && $3 ~ pat {print "0x" $1; found = 1}'; }

group=quillion_limit
perf probe -q -d "$group:*" 2>/dev/null || true
add() {  # name, pattern of the symbol, arguments to fetch
  local sym
  sym=$(symbol "$2")
  [[ -n "$sym" ]] || { echo "no symbol matching $2" >&2; exit 1; }
  perf probe -q -x "$cli" -a "$group:$1=$sym ${3:-}" >/dev/null
}
trap 'perf probe -q -d "$group:*" 2>/dev/null || true' EXIT

add forward "^_ZN8quillion${#isa}${isa}29ForwardTransformReversedPairsEiPd$" "m=%di:s32"
add inverse "^_ZN8quillion${#isa}${isa}29InverseTransformReversedPairsEiPd$" "m=%di:s32"
add roundedinverse "^_ZN8quillion${#isa}${isa}36InverseTransformReversedPairsRoundedEiPdd$" "m=%di:s32"
add product "^_ZN8quillion${#isa}${isa}25InverseTransformOfProductE" "m=%di:s32"
add rounded "^_ZN8quillion${#isa}${isa}32InverseTransformOfProductRoundedE" "m=%di:s32"
add stage "^_ZN8quillion16LoadCoefficients" "count=%r8:s32"
add round "^_ZN8quillion17RoundCoefficients" "count=%dx:s32"
add release "^_ZN8quillion14ReleaseCarriesERNS" "n=%cx:s32"
add releasehalf "^_ZN8quillion23ReleaseCarriesUpperHalf" "n=%cx:s32"
add segment "^_ZN8quillion14ReleaseSegment" "from=%cx:s32 count=%r8:s32"
add tail "^_ZN8quillion22AddHalfSquareTailTerms" "n=%cx:s32"
add add "^_ZN8quillion10AddNumbers" "n=%r8:s32"
add sub "^_ZN8quillion15SubtractNumbers" "n=%r8:s32"
add halve "^_ZN8quillion11HalveNumber" "n=%dx:s32"
add small "^_ZN8quillion15MultiplyBySmall" "n=%r8:s32"
add power "^_ZN8quillion20MultiplyByPowerOfTwo" "n=%cx:s32"
add copy "^_ZN8quillion10CopyNumber" "n=%cx:s32"
add clear "^_ZN8quillion11ClearNumberERNS" "n=%dx:s32"
add complement "^_ZN8quillion19SubtractFromInteger" "n=%r8:s32"
add read "^_ZN8quillion9ReadBlock"
add write "^_ZN8quillion10WriteBlock"
# For the count per part of the run: where each stage ends (its name), where
# a Newton iteration starts, and each product.
add stageline "^_ZN8quillion10Calculator15AppendStageLine" "name=+0(+0(%si)):ustring"
add root "^_ZN8quillion10SquareRootERKNS_15ProductOperands[^.]*$"
add reciprocal "^_ZN8quillion10ReciprocalERKNS_15ProductOperands[^.]*$"
add initialroot "^_ZN8quillion16InverseSqrtOfTwoERNS_13ProductEngine[^.]*$"
add multiply "^_ZN8quillion8MultiplyERKNS_15ProductOperands[^.]*$"

# The transforms of each part of the run (the initial value, each loop of the
# mean, the closing pi = (a + b)^2 / (4t)) by length and direction, and their
# cost in full-length transform equivalents. A full product of two numbers of
# n words (8 decimals each) transforms 2^M = 4n doubles; a transform of 2^m
# doubles counts 2^(m-M) * m/M of one, its share of the N log N work. "in
# Newton" is the share of the square root (the reciprocal in the closing part,
# 1/sqrt(2) in the initial value); "Newton from" is the iteration's shortest
# product length in words, from the shortest transform it makes.
parts_table() {
  local decimals
  case "$size" in
    *K) decimals=$(( ${size%K} * 1024 )) ;;
    *M) decimals=$(( ${size%M} * 1048576 )) ;;
    *) echo "size $size: expected 16K ... 32M" >&2; return 1 ;;
  esac
  perf script -i "$work/probes.data" 2>/dev/null | awk -v n=$(( decimals / 8 )) '
    function weight(m) { return 2 ^ (m - M) * m / M }
    function close_part(name) {
      names[++parts] = name
      for (k in now) { cnt[parts, k] = now[k]; delete now[k] }
      smallest[parts] = lowest; lowest = 99; newton = 0
    }
    BEGIN { M = log(n) / log(2) + 2; lowest = 99; newton = 0 }
    {
      ev = ""; name = ""; m = -1
      for (i = 1; i <= NF; i++) {
        if ($i ~ /^quillion_limit:/) { ev = $i; sub(/^quillion_limit:/, "", ev); sub(/:$/, "", ev) }
        else if ($i ~ /^m=/) m = substr($i, 3) + 0
      }
      if (ev == "stageline") { name = $0; sub(/^.*name="/, "", name); sub(/"$/, "", name) }
    }
    ev == "root" || ev == "reciprocal" || ev == "initialroot" { newton = 1 }
    ev == "multiply" { now["products"]++; if (newton) now["newton products"]++ }
    ev == "forward" || ev == "inverse" || ev == "product" || ev == "rounded" || ev == "roundedinverse" {
      dir = ev == "forward" ? "fwd" : "inv"
      band = m == M ? "M" : m == M - 1 ? "M-1" : m < M - 1 ? "less" : "more"
      now[dir " " band]++
      now["F"] += weight(m)
      if (newton) { now["F newton"] += weight(m); if (m < lowest) lowest = m }
    }
    ev == "stageline" { close_part(name) }
    END {
      close_part("Closing: pi")
      printf "Transforms by part of the run, n = %d words, full length 2^M = 2^%d doubles; F: full-length equivalents\n", n, M
      printf "%-18s %8s %9s %7s %7s %9s %9s %8s %8s %8s %9s %10s\n", "part", "products", "in Newton", "fwd 2^M", "inv 2^M",
        "fwd 2^M-1", "inv 2^M-1", "fwd less", "inv less", "F", "F Newton", "Newton from"
      for (p = 1; p <= parts; p++) {
        printf "%-18s %8d %9d %7d %7d %9d %9d %8d %8d %8.2f %9.2f %10s\n", names[p], cnt[p, "products"],
          cnt[p, "newton products"], cnt[p, "fwd M"], cnt[p, "inv M"], cnt[p, "fwd M-1"], cnt[p, "inv M-1"],
          cnt[p, "fwd less"], cnt[p, "inv less"], cnt[p, "F"], cnt[p, "F newton"],
          smallest[p] == 99 ? "-" : 2 ^ (smallest[p] - 1)
        if (names[p] ~ /^Loop /) { loops++; total += cnt[p, "F"]; totalNewton += cnt[p, "F newton"] }
        if (cnt[p, "fwd more"] + cnt[p, "inv more"] > 0) printf "  (and %d transforms longer than 2^M)\n", cnt[p, "fwd more"] + cnt[p, "inv more"]
        run += cnt[p, "F"]
      }
      if (loops > 0) printf "Loops 1 ... %d: %.2f F a loop, %.2f of it in the square root; the run: %.2f F\n", loops,
        total / loops, totalNewton / loops, run
    }'
}

work=$(mktemp -d)
trap 'perf probe -q -d "$group:*" 2>/dev/null || true; rm -rf "$work"' EXIT
# Two runs: the probes' own cost would distort the samples, so the calls are
# counted in one run and the time is sampled in another.
(cd "$work" && perf record -q -e "$group:*" -o probes.data "$cli" "$size" "$@" >/dev/null 2>&1)
parts_table >"$work/parts"
if [[ -n "${COUNT_ONLY:-}" ]]; then cat "$work/parts"; exit 0; fi
(cd "$work" && perf record -q -e cpu-clock -o perf.data "$cli" "$size" "$@" >run.log 2>&1)
wall=$(awk '/PI value output/ {h = $1; m = $2; s = $3; sub(/h/, "", h); sub(/m/, "", m); sub(/s/, "", s); print h * 3600 + m * 60 + s}' "$work/run.log")

# Calls and bytes from the probes.
perf script -i "$work/probes.data" 2>/dev/null | awk -v l2="$l2" '
  function sweeps(m,   block, s) {
    # Blocks of the first radix-8 pass are N/8, N/16 or N/32 doubles; each
    # further pass divides them by 8.
    block = 2 ^ m * 8; s = 0
    while (block > l2) { s++; block /= 8 }
    return s < 1 ? 1 : s
  }
  {
    ev = ""
    for (i = 1; i <= NF; i++) {
      if ($i ~ /^quillion_limit:/) { ev = $i; sub(/^quillion_limit:/, "", ev); sub(/:$/, "", ev) }
      else if ($i ~ /=/) { split($i, kv, "="); a[kv[1]] = kv[2] }
    }
  }
  ev == "forward" || ev == "inverse" || ev == "product" || ev == "rounded" || ev == "roundedinverse" {
    N = 2 ^ a["m"]
    calls["transform"]++; bytes["transform"] += 16 * N * sweeps(a["m"])
    if (a["m"] >= 20) big["transforms of 2^" a["m"]]++
    if (ev == "product" || ev == "rounded") { calls["pointwise"]++; bytes["pointwise"] += 24 * N }
    if (ev == "rounded") big["inverse transforms that round as they store"]++
  }
  ev == "stage" { calls["staging"]++; bytes["staging"] += 20 * a["count"] }
  ev == "round" { calls["rounding"]++; bytes["rounding"] += 16 * a["count"] }
  ev == "release" { calls["release"]++; bytes["release"] += 20 * a["n"] }
  ev == "releasehalf" { calls["release"]++; bytes["release"] += 10 * a["n"] }
  ev == "segment" { calls["release"]++; bytes["release"] += 20 * a["count"] }
  ev == "tail" { calls["tail terms"]++; bytes["tail terms"] += 2 * a["n"] + 16 * a["n"] }
  ev == "add" || ev == "sub" { calls["elementwise"]++; bytes["elementwise"] += 12 * a["n"] }
  ev == "halve" || ev == "small" || ev == "power" || ev == "copy" || ev == "complement" {
    calls["elementwise"]++; bytes["elementwise"] += 8 * a["n"]
  }
  ev == "clear" { calls["elementwise"]++; bytes["elementwise"] += 4 * a["n"] }
  ev == "read" || ev == "write" { calls["block transfers"]++ }
  END {
    for (k in calls) printf "C\t%s\t%d\t%.0f\n", k, calls[k], bytes[k]
    for (k in big) printf "B\t%s\t%d\n", k, big[k]
  }' >"$work/calls"

# Processor time by kind of work from the samples.
perf report -i "$work/perf.data" --comm quillion-cli --no-children --sort symbol -F overhead,symbol \
  --stdio 2>/dev/null | awk '
  /%/ && !/^#/ {
    p = $1; sub(/%/, "", p); $1 = ""; s = $0; c = "other"
    if (s ~ /SpectrumPairs|CombineSpectra|SpectrumSquare|SpectrumProduct|SpectrumDouble/) c = "pointwise"
    else if (s ~ /Analy|Synthe|LastPass|ChildrenOf|PairsFrom|FirstPasses|LastPasses|InverseWithPrelude|InverseOfProduct|TransformReversed|OverPair|OverBlock|Block0|Block1|Prelude|ReorderPairs|FinishRange/) c = "transform"
    else if (s ~ /Round/) c = "rounding"
    else if (s ~ /Release|Carry(Chain|Carries)|CombineChunk|SplitChunk/) c = "release"
    else if (s ~ /SplitWords|LoadCoefficients/) c = "staging"
    else if (s ~ /TailTerms|AddWindow/) c = "tail terms"
    else if (s ~ /Numbers|Halve|MultiplyBy|PowerOfTwo|CopyNumber|ClearNumber|SubtractFrom|CarryingPass|CountAgreeing/) c = "elementwise"
    else if (s ~ /\[k\]/) c = "kernel"
    share[c] += p
  }
  END { for (c in share) printf "T\t%s\t%.2f\n", c, share[c] }' >"$work/time"

# The yardstick: the copy bandwidth over arrays of the transform buffer's
# order of size (16 MiB arrays for a buffer up to 64 MiB, else 128 MiB).
allocated=$(awk -F= '/^Allocated memory/ {gsub(/ /, "", $2); print $2}' "$work/run.log")
arrays=128
[[ -n "$allocated" && "$allocated" -le $((64 << 20)) ]] && arrays=16
if [[ -z "${COPY_GBS:-}" ]]; then
  COPY_GBS=$("$build/bench/bandwidth-bench" 2>/dev/null | awk -v a="$arrays" '$1 == "copy" && $2 == a {print $5}')
  COPY_GBS=${COPY_GBS:-14.0}
fi

echo "Run: quillion-cli $size $*; ${wall:-?} s by its own clock; transform buffer ${allocated:-?} bytes"
echo "Copy bandwidth ${COPY_GBS} GB/s over ${arrays} MiB arrays; L2 ${l2} bytes"
awk -F'\t' '$1 == "B" {printf "  %s: %d\n", $2, $3}' "$work/calls" | sort
printf "%-16s %8s %10s %8s %8s %8s %7s\n" "work" "calls" "GB moved" "time %" "time s" "GB/s" "of copy"
awk -F'\t' -v wall="${wall:-0}" -v copy="$COPY_GBS" '
  FNR == NR { if ($1 == "C") { calls[$2] = $3; bytes[$2] = $4; seen[$2] = 1 }; next }
  $1 == "T" { share[$2] = $3; seen[$2] = 1 }
  END {
    n = split("transform|pointwise|staging|rounding|release|tail terms|elementwise|block transfers|kernel|other", keys, "|")
    for (i = 1; i <= n; i++) {
      k = keys[i]; if (!(k in seen)) continue
      t = share[k] * wall / 100
      gb = bytes[k] / 1e9
      rate = (t > 0 && gb > 0) ? gb / t : 0
      c = "-"; g = "-"; r = "-"; o = "-"
      if (k in calls) c = calls[k]
      if (gb > 0) g = sprintf("%.1f", gb)
      if (rate > 0) { r = sprintf("%.1f", rate); o = sprintf("%.0f%%", 100 * rate / copy) }
      printf "%-16s %8s %10s %7.1f%% %8.3f %8s %7s\n", k, c, g, share[k], t, r, o
    }
  }' "$work/calls" "$work/time"

echo
cat "$work/parts"
