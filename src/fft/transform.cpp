// The transform pair runs its radix-8 passes depth first. A pass of span s
// and group size NN processes block 0, block 1 and the twiddled pairs of
// blocks (R, I); in the next pass (span s/8) the blocks 8b ... 8b+7 lie
// inside block b, and the partner of block 8R + t is 8I + 7 - t. So once a
// block or a pair is done, everything the next passes need from it lies
// inside it, and the recursion below finishes it while it is still in cache
// instead of sweeping the whole buffer once per pass. Every butterfly is
// exactly the one of the pass-by-pass sweep, so the results are the same bits.
#include "fft/transform.h"

#include <cstddef>

#include "fft/butterflies.h"
#include "fft/passes.h"
#include "mp/numeric.h"

namespace quillion {
namespace {

// Visits the eight pairs of the next pass inside the pair (R, I): block
// 8R + t with block 8I + 7 - t; the even one of the two is the R of its pair.
template <typename Visit>
void ForEachChildPair(std::size_t r, std::size_t i, Visit visit) {
  for (std::size_t t = 0; t < 8; t += 2) {
    visit(8 * r + t, 8 * i + 7 - t);
    visit(8 * i + 6 - t, 8 * r + t + 1);
  }
}

void AnalyzePair(double* buffer, std::size_t s, std::size_t groupSize, std::size_t r, std::size_t i) {
  const TwiddleSet tw = MakeTwiddleSet(GroupAngle(r / 2, groupSize), +1);
  butterfly::AnalysisPair(s, tw, buffer + r * 8 * s, buffer + i * 8 * s);
  if (s == 1) return;
  ForEachChildPair(r, i, [&](std::size_t cr, std::size_t ci) { AnalyzePair(buffer, s / 8, groupSize * 8, cr, ci); });
}

// Block 1 of a pass and, in the next pass, its pairs (8, 15), (10, 13),
// (12, 11), (14, 9).
void AnalyzeBlock1(double* buffer, std::size_t s, std::size_t groupSize) {
  butterfly::AnalysisBlock1(s, buffer + 8 * s);
  if (s == 1) return;
  for (std::size_t r = 8; r < 16; r += 2) AnalyzePair(buffer, s / 8, groupSize * 8, r, MirrorBlock(r));
}

// Block 0 of a pass and, in the next pass, blocks 0 and 1 and the pairs
// (2, 3), (4, 7), (6, 5).
void AnalyzeBlock0(double* buffer, std::size_t s, std::size_t groupSize) {
  if (groupSize == 8) {
    butterfly::AnalysisBlock0HalfZero(s, buffer);
  } else {
    butterfly::AnalysisBlock0(s, buffer);
  }
  if (s == 1) return;
  AnalyzeBlock0(buffer, s / 8, groupSize * 8);
  AnalyzeBlock1(buffer, s / 8, groupSize * 8);
  for (std::size_t r = 2; r < 8; r += 2) AnalyzePair(buffer, s / 8, groupSize * 8, r, MirrorBlock(r));
}

// The inverse visits the same tree children first.
void SynthesizePair(double* buffer, std::size_t s, std::size_t groupSize, std::size_t r, std::size_t i) {
  if (s > 1) {
    ForEachChildPair(r, i,
                     [&](std::size_t cr, std::size_t ci) { SynthesizePair(buffer, s / 8, groupSize * 8, cr, ci); });
  }
  const TwiddleSet tw = MakeTwiddleSet(GroupAngle(r / 2, groupSize), -1);
  butterfly::SynthesisPair(s, tw, buffer + r * 8 * s, buffer + i * 8 * s);
}

void SynthesizeBlock1(double* buffer, std::size_t s, std::size_t groupSize) {
  if (s > 1) {
    for (std::size_t r = 8; r < 16; r += 2) SynthesizePair(buffer, s / 8, groupSize * 8, r, MirrorBlock(r));
  }
  butterfly::SynthesisBlock1(s, buffer + 8 * s);
}

// With a nonzero scale the block's results are multiplied by it (the last
// pass of a transform whose m is a multiple of 3).
void SynthesizeBlock0(double* buffer, std::size_t s, std::size_t groupSize, double scale) {
  if (s > 1) {
    SynthesizeBlock0(buffer, s / 8, groupSize * 8, 0.0);
    SynthesizeBlock1(buffer, s / 8, groupSize * 8);
    for (std::size_t r = 2; r < 8; r += 2) SynthesizePair(buffer, s / 8, groupSize * 8, r, MirrorBlock(r));
  }
  if (scale != 0.0) {
    butterfly::SynthesisBlock0<true>(s, buffer, scale);
  } else {
    butterfly::SynthesisBlock0<false>(s, buffer, 1.0);
  }
}

}  // namespace

void ForwardTransform(std::int32_t m, double* buffer) {
  const std::size_t n = static_cast<std::size_t>(IntegerPower(2, m));
  const std::int32_t r = m % 3;
  if (m >= 3) {
    // The first radix-8 pass has group size 8, 16 or 32 after no pass, a
    // radix-2 or a radix-4 pass; its blocks are 0 (and 1, and the pair 2, 3).
    const std::size_t groupSize = std::size_t{8} << r;
    const std::size_t s = n / groupSize;
    if (r == 1) butterfly::HalfZeroRadix2(n / 2, buffer);
    if (r == 2) butterfly::HalfZeroRadix4(n / 4, buffer);
    AnalyzeBlock0(buffer, s, groupSize);
    if (r >= 1) AnalyzeBlock1(buffer, s, groupSize);
    if (r == 2) AnalyzePair(buffer, s, groupSize, 2, 3);
  } else if (m == 1) {
    butterfly::HalfZeroRadix2(1, buffer);
  } else {
    butterfly::HalfZeroRadix4(1, buffer);
  }
  ReverseOddRuns(m, buffer);
  ReorderPairs(m, buffer);
}

void InverseTransform(std::int32_t m, double* buffer) {
  const std::size_t n = static_cast<std::size_t>(IntegerPower(2, m));
  const std::int32_t r = m % 3;
  // One division; the last pass multiplies every value by it as it stores.
  const double f = 1.0 / static_cast<double>(n);
  ReorderPairs(m, buffer);
  ReverseOddRuns(m, buffer);
  if (m >= 3) {
    const std::size_t groupSize = std::size_t{8} << r;
    const std::size_t s = n / groupSize;
    if (r == 2) SynthesizePair(buffer, s, groupSize, 2, 3);
    if (r >= 1) SynthesizeBlock1(buffer, s, groupSize);
    SynthesizeBlock0(buffer, s, groupSize, r == 0 ? f : 0.0);
  }
  if (r == 1) butterfly::Radix2Synthesis<true>(n / 2, buffer, f);
  if (r == 2) butterfly::Radix4Synthesis<true>(n / 4, buffer, f);
}

}  // namespace quillion
