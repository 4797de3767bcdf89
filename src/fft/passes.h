// The passes the transform pair is built from. Every pass works in place on a
// buffer of N = s * NN doubles; a pass with group size NN reads the buffer as
// NN/8 blocks of eight rows of s doubles (element k of row j of block b is
// buffer[b*8s + j*s + k]).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "fft/bit_reversal.h"

namespace quillion {

// Constants of the butterflies, as stored doubles.
inline constexpr double kPi = 3.141592653589793;
inline constexpr double kHalfSqrt2 = 0.7071067811865476;  // h = 1/sqrt(2)
inline constexpr double kSqrt2 = 1.4142135623730951;
inline constexpr double kCosPi8 = 0.9238795325112867;
inline constexpr double kSinPi8 = 0.3826834323650898;

// cos(j*theta) and +-sin(j*theta) for j = 1 ... 7 (index 0 unused), built
// from one cosine and one sine by the recurrences of the passes.
struct TwiddleSet {
  double c[8];
  double s[8];
};

// cos theta and sin theta for 0 <= theta <= pi/8, as the twiddles take them:
// a table-free polynomial within about 0.6 ulp, the same bits on every
// instruction set.
void CosSin(double theta, double& cosine, double& sine);

// The twiddles of angle theta; sign +1 for analysis (s_1 = sin theta), -1 for
// synthesis (s_1 = -sin theta).
TwiddleSet MakeTwiddleSet(double theta, int sign);

// Twiddle angle of group g >= 1 in a pass of group size NN >= 32:
// 2*pi*rev(g)/NN, rev reversing the log2(NN/16) low bits of g, formed as
// (2*rev(g)) * (pi/NN).
inline double GroupAngle(std::size_t g, std::size_t groupSize) {
  // rev reverses the low log2(groupSize / 16) bits of g (fewer than 21).
  const int bits = std::countr_zero(groupSize) - 4;
  const std::uint32_t rev = ReverseBits(static_cast<std::uint32_t>(g), bits);
  const double step = kPi / static_cast<double>(groupSize);
  return static_cast<double>(2 * rev) * step;
}

// Blocks (R, I) of group g >= 1: R = 2g and I its mirror in the octave
// [2^j, 2^(j+1)) that holds 2g.
inline std::size_t MirrorBlock(std::size_t r) {
  std::size_t octave = 1;
  while (octave * 2 <= r) octave *= 2;
  return 3 * octave - 1 - r;
}

// First forward pass when m = 1 (mod 3): span s = N/2, lower half copied up.
void HalfZeroRadix2Pass(std::size_t s, double* buffer);
// First forward pass when m = 2 (mod 3): span s = N/4, rows 2 and 3 zero.
void HalfZeroRadix4Pass(std::size_t s, double* buffer);
// Last inverse passes matching the two above.
void Radix2SynthesisPass(std::size_t s, double* buffer);
void Radix4SynthesisPass(std::size_t s, double* buffer);

// One radix-8 pass of span s and group size NN over s*NN doubles. With
// NN = 8 the analysis pass reads only rows 0 to 3 (the lower half).
void Radix8AnalysisPass(std::size_t s, std::size_t groupSize, double* buffer);
void Radix8SynthesisPass(std::size_t s, std::size_t groupSize, double* buffer);

// Reverses, for h = 2, 4, ..., N/2, the odd entries h+1, h+3, ..., 2h-1.
void ReverseOddRuns(std::int32_t m, double* buffer);
// Exchanges pair p = (buffer[2p], buffer[2p+1]) with pair rev_{m-1}(p).
void ReorderPairs(std::int32_t m, double* buffer);

}  // namespace quillion
