#include "fft/passes.h"

#include <array>
#include <bit>
#include <cmath>
#include <utility>

#include "fft/transform.h"

namespace quillion {

namespace generic {
#include "fft/butterflies.inc"
}  // namespace generic


void CosSin(double theta, double& cosine, double& sine) { generic::butterfly::CosSin(theta, cosine, sine); }
TwiddleSet MakeTwiddleSet(double theta, int sign) { return generic::butterfly::Twiddles(theta, sign); }

void HalfZeroRadix2Pass(std::size_t s, double* buffer) { generic::butterfly::HalfZeroRadix2(s, buffer); }
void HalfZeroRadix4Pass(std::size_t s, double* buffer) { generic::butterfly::HalfZeroRadix4(s, buffer); }
void Radix2SynthesisPass(std::size_t s, double* buffer) { generic::butterfly::Radix2Synthesis<false>(s, buffer, 1.0); }
void Radix4SynthesisPass(std::size_t s, double* buffer) { generic::butterfly::Radix4Synthesis<false>(s, buffer, 1.0); }

void Radix8AnalysisPass(std::size_t s, std::size_t groupSize, double* buffer) {
  const std::size_t blockLength = 8 * s;
  if (groupSize == 8) {
    generic::butterfly::AnalysisBlock0HalfZero(s, buffer);
    return;
  }
  generic::butterfly::AnalysisBlock0(s, buffer);
  generic::butterfly::AnalysisBlock1(s, buffer + blockLength);
  for (std::size_t g = 1; g < groupSize / 16; ++g) {
    const TwiddleSet tw = MakeTwiddleSet(GroupAngle(g, groupSize), +1);
    const std::size_t r = 2 * g;
    generic::butterfly::AnalysisPair(s, tw, buffer + r * blockLength, buffer + MirrorBlock(r) * blockLength);
  }
}

void Radix8SynthesisPass(std::size_t s, std::size_t groupSize, double* buffer) {
  const std::size_t blockLength = 8 * s;
  generic::butterfly::SynthesisBlock0<false>(s, buffer, 1.0);
  if (groupSize == 8) return;
  generic::butterfly::SynthesisBlock1(s, buffer + blockLength);
  for (std::size_t g = 1; g < groupSize / 16; ++g) {
    const TwiddleSet tw = MakeTwiddleSet(GroupAngle(g, groupSize), -1);
    const std::size_t r = 2 * g;
    generic::butterfly::SynthesisPair(s, tw, buffer + r * blockLength, buffer + MirrorBlock(r) * blockLength);
  }
}

void ReverseOddRuns(std::int32_t m, double* buffer) {
  const std::size_t n = std::size_t{1} << m;
  for (std::size_t h = 2; h <= n / 2; h *= 2) {
    for (std::size_t i = h + 1, j = 2 * h - 1; i < j; i += 2, j -= 2) std::swap(buffer[i], buffer[j]);
  }
}

namespace {

// Tiles of 2^kTileBits x 2^kTileBits pairs (16 KB) for the blocked reversal.
constexpr int kTileBits = 5;
constexpr std::size_t kTile = std::size_t{1} << kTileBits;

constexpr std::array<std::size_t, kTile> kTileReversal = [] {
  std::array<std::size_t, kTile> r{};
  for (std::uint32_t i = 0; i < kTile; ++i) r[i] = ReverseBits(i, kTileBits);
  return r;
}();

}  // namespace

// A pair index of m-1 bits is read as (a, b, c): a the top kTileBits bits, c
// the bottom kTileBits bits, b the middle ones. Its reversal is
// (rev c, rev b, rev a), so the pairs with middle b exchange with those with
// middle rev b, as one 32 x 32 tile with another: both tiles are copied out
// row by row (each row is 32 consecutive pairs), and written back transposed
// through the reversal of a and c. No pass over the buffer jumps by a large
// stride per pair.
void ReorderPairs(std::int32_t m, double* buffer) {
  const int bits = m - 1;
  if (bits < 2 * kTileBits) {
    const std::size_t pairs = std::size_t{1} << bits;
    for (std::size_t p = 0; p < pairs; ++p) {
      const std::size_t q = ReverseBits(static_cast<std::uint32_t>(p), bits);
      if (p < q) {
        std::swap(buffer[2 * p], buffer[2 * q]);
        std::swap(buffer[2 * p + 1], buffer[2 * q + 1]);
      }
    }
    return;
  }
  const int middleBits = bits - 2 * kTileBits;
  const std::size_t rowStride = std::size_t{2} << (middleBits + kTileBits);  // doubles from a to a + 1
  alignas(64) double first[2 * kTile * kTile];
  alignas(64) double second[2 * kTile * kTile];
  auto copyOut = [&](std::size_t middle, double* tile) {
    const double* base = buffer + 2 * (middle << kTileBits);
    for (std::size_t a = 0; a < kTile; ++a) {
      const double* row = base + a * rowStride;
      for (std::size_t i = 0; i < 2 * kTile; ++i) tile[2 * kTile * a + i] = row[i];
    }
  };
  auto writeBack = [&](std::size_t middle, const double* tile) {
    double* base = buffer + 2 * (middle << kTileBits);
    for (std::size_t a = 0; a < kTile; ++a) {
      double* row = base + a * rowStride;
      const std::size_t column = 2 * kTileReversal[a];
      for (std::size_t c = 0; c < kTile; ++c) {
        const double* from = tile + 2 * kTile * kTileReversal[c] + column;
        row[2 * c] = from[0];
        row[2 * c + 1] = from[1];
      }
    }
  };
  const std::size_t middles = std::size_t{1} << middleBits;
  for (std::size_t b = 0; b < middles; ++b) {
    const std::size_t rb = ReverseBits(static_cast<std::uint32_t>(b), middleBits);
    if (rb < b) continue;
    copyOut(b, first);
    if (rb == b) {
      writeBack(b, first);
    } else {
      copyOut(rb, second);
      writeBack(b, second);
      writeBack(rb, first);
    }
  }
}

}  // namespace quillion
