// The carry release of the out-of-core products. A product of c segments is
// released diagonal by diagonal, from the least significant one up. Diagonal
// seg covers 2q words of z from word (seg - 1) q + 1 (q = M/4 words): its
// upper half overlaps the lower half of the diagonal released before it and is
// added to what that one wrote; its lower half is written fresh. The carry out
// of the top word written by one call is kept in segmentCarry and enters
// the top of the next call's lower half.
//
// Every value here is a non-negative integer below 2^53, so the truncating
// double formulas are exact; trunc is done by a conversion to a 64-bit integer.
#include "mul/segment_release.h"

#include <algorithm>
#include <cstdint>

#include "mul/carry_chain.h"

namespace quillion {
namespace {

using namespace release;

// Adds the coefficients (high, low) and the carry to a word already written.
inline std::int32_t AccumulateWord(std::int32_t word, double high, double low, double& c) {
  const WordHalves halves = SplitWord(word);
  const double t = static_cast<double>(halves.low) + low + c;
  c = Truncate(t * kInverseCoefficientBase);
  const double lo = t - c * kCoefficientBase;
  const double u = static_cast<double>(halves.high) + high + c;
  c = Truncate(u * kInverseCoefficientBase);
  return static_cast<std::int32_t>((u - c * kCoefficientBase) * kCoefficientBase + lo);
}

// The first word of a window that is not word 1 of z: its low half comes from
// the coefficient, its high half from the carry alone, and what exceeds the
// word goes on in c.
inline std::int32_t ReleaseLeadingWord(double low, double& c) {
  const double t = low + c;
  const double carry = Truncate(t * kInverseCoefficientBase);
  const double lo = t - carry * kCoefficientBase;
  c = Truncate(carry * kInverseCoefficientBase);
  return static_cast<std::int32_t>((carry - c * kCoefficientBase) * kCoefficientBase + lo);
}

// The coefficient pairs of words already written plus the product's own:
// out[2i] = high half of words[i] + pairs[2i], out[2i + 1] = low half +
// pairs[2i + 1]. The serial step on these sums forms exactly what
// AccumulateWord forms on the word and the pair.
constexpr std::int32_t kAccumulateChunk = 512;

void AddWordHalves(const std::int32_t* words, const double* pairs, double* out, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) {
    const WordHalves halves = SplitWord(words[i]);
    out[2 * i] = static_cast<double>(halves.high) + pairs[2 * i];
    out[2 * i + 1] = static_cast<double>(halves.low) + pairs[2 * i + 1];
  }
}

// Only the two words at the start of the window: the result's guard words.
// Returns the carry out of them.
double ReleaseGuardWords(WorkStore& st, const double* buffer, WorkFile& z, std::int32_t offset) {
  std::int32_t* A = st.BlockA();
  const std::int32_t block = offset / st.BlockWords() + 1;
  ReadBlock(st, z, block, A);
  double c = InitialCarry(buffer, 4);
  A[1] = ReleaseWord(buffer[1], buffer[2], c);
  A[0] = ReleaseLeadingWord(buffer[0], c);
  WriteBlock(st, z, block, A);
  return c;
}

// The upper half of the window of the least significant diagonal, which
// reaches only the guard words, added to what is there. Returns the carry out.
double AccumulateLowestUpperHalf(WorkStore& st, const double* buffer, WorkFile& z, std::int32_t M,
                                 std::int32_t offset) {
  const std::int32_t q = M / 4;
  std::int32_t* A = st.BlockA();
  double c = InitialCarry(buffer, M / 2 + 4);
  const std::int32_t block = (offset + q) / st.BlockWords() + 1;
  ReadBlock(st, z, block, A);
  A[1] = AccumulateWord(A[1], buffer[2 * q + 1], buffer[2 * q + 2], c);
  A[0] = AccumulateWord(A[0], buffer[2 * q - 1], buffer[2 * q], c);
  WriteBlock(st, z, block, A);
  return c;
}

// The upper half of the window, words offset + q + 1 ... offset + 2q, added
// to what is there. Returns the carry out.
double AccumulateUpperHalf(WorkStore& st, const double* buffer, WorkFile& z, std::int32_t M, std::int32_t offset) {
  const std::int32_t W = st.BlockWords();
  const std::int32_t q = M / 4;
  std::int32_t* A = st.BlockA();
  CarryChain chain(0.0);
  alignas(64) double sums[2 * kAccumulateChunk];
  for (std::int32_t block = (offset + 2 * q) / W; block > (offset + q) / W; --block) {
    ReadBlock(st, z, block, A);
    // Slot i (from 0) holds word g = (block - 1) W + i + 1 - offset of the
    // window, whose coefficients are at 2g - 3 and 2g - 2.
    const double* p = buffer + 2 * static_cast<std::int64_t>((block - 1) * W - offset) - 1;
    for (std::int32_t end = W; end > 0; end -= kAccumulateChunk) {
      const std::int32_t from = std::max(0, end - kAccumulateChunk);
      AddWordHalves(A + from, p + 2 * from, sums, end - from);
      chain.Release(sums, end - from, A + from);
    }
    WriteBlock(st, z, block, A);
  }
  return chain.Carry();
}

// The lower half of the window, words offset + q down to offset + 1,
// written fresh with the carry c coming in. Returns the carry out.
double WriteLowerHalf(WorkStore& st, const double* buffer, WorkFile& z, const Diagonal& d, double c) {
  const std::int32_t W = st.BlockWords();
  const std::int32_t q = d.transformLength / 4;
  const std::int32_t offset = (d.index - 1) * q;
  std::int32_t* A = st.BlockA();
  CarryChain chain(c);
  const std::int32_t firstBlock = offset / W + 1;
  for (std::int32_t block = (offset + q) / W; block >= firstBlock; --block) {
    const double* p = buffer + 2 * static_cast<std::int64_t>((block - 1) * W - offset) - 1;
    const std::int32_t lowest = block == firstBlock ? 1 : 0;
    chain.Release(p + 2 * lowest, W - lowest, A + lowest);
    if (block == firstBlock) {
      c = chain.Carry();
      if (d.index == 1) {
        // Word 1 of z carries everything above: not reduced.
        A[0] = static_cast<std::int32_t>(static_cast<std::int64_t>(buffer[0] + c));
      } else {
        A[0] = ReleaseLeadingWord(buffer[0], c);
      }
    }
    WriteBlock(st, z, block, A);
  }
  return c;
}

}  // namespace

void ReleaseSegment(WorkStore& st, const double* buffer, WorkFile& z, const Diagonal& diagonal,
                    double& segmentCarry) {
  const std::int32_t M = diagonal.transformLength;
  const std::int32_t offset = (diagonal.index - 1) * (M / 4);  // a multiple of the block length
  double c = 0.0;
  switch (diagonal.reach) {
    case DiagonalReach::GuardWords:
      c = ReleaseGuardWords(st, buffer, z, offset);
      break;
    case DiagonalReach::Lowest:
      c = WriteLowerHalf(st, buffer, z, diagonal, AccumulateLowestUpperHalf(st, buffer, z, M, offset) + segmentCarry);
      break;
    case DiagonalReach::Full:
      c = WriteLowerHalf(st, buffer, z, diagonal, AccumulateUpperHalf(st, buffer, z, M, offset) + segmentCarry);
      break;
  }
  if (diagonal.index > 1) segmentCarry = c;
}

}  // namespace quillion
