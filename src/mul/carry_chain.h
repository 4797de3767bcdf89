// The carry chain of the releases, shared by the in-core and the out-of-core
// release: product coefficients in pairs (high, low) become radix-10^8
// words, from the least significant word up.
//
// The serial step (ReleaseWord) forms a word and its carry out as
// (10^4 h + l + c) mod R and floor((10^4 h + l + c) / R), R = 10^8, since
// every truncated product in it is the exact quotient by 10^4: a double
// y = fl(t * 1e-4) of an integer t below 2^52 never reaches the next integer
// above t / 10^4 (the stored 1e-4 is too large by a relative 4.8e-17, the
// gap below that integer is at least 10^-4 and the spacing of doubles there
// at most 2^-13). Any exact way to form the same quotients and remainders
// gives the same words. CarryChain takes three steps, the first two in
// vector loops (coefficient_kernels.h):
//  1. each word on its own: 10^4 h + l = q R + r with r < R;
//  2. each word with the q of the word below: r_g + q_{g+1} = a R + b;
//  3. f_g = b_g + a_{g+1} lies below R + 2^15, so the carry left for the one
//     chain from word to word is 0 or 1.
// The carry into word g from everything below is q_{g+1} + a_{g+1} + c.
// Steps 1 and 2 are exact as long as the coefficients lie in 0 ... 2^50 and
// the carry entering is below 2^40; the coefficients are checked chunk by
// chunk, and outside that range the serial step takes over for the rest of
// the chain (the two agree there too, as long as the serial step is exact).
#pragma once

#include <cstdint>

#include "mp/numeric.h"
#include "mul/coefficients.h"

namespace quillion::release {

// A word from its high and low coefficient and the carry c from the word
// below; the carry out is left in c.
inline std::int32_t ReleaseWord(double high, double low, double& c) {
  const double t = low + c;
  c = Truncate(t * kInverseCoefficientBase);
  const double lo = t - c * kCoefficientBase;
  const double u = high + c;
  c = Truncate(u * kInverseCoefficientBase);
  const double hi = u - c * kCoefficientBase;
  return static_cast<std::int32_t>(hi * kCoefficientBase + lo);
}

// The carry into the last word of a result from the two positions above it,
// buffer[last - 1] (high) and buffer[last] (low): their integer parts only.
inline double InitialCarry(const double* buffer, std::int32_t last) {
  const double c0 = Truncate(buffer[last] * kInverseCoefficientBase);
  return Truncate((c0 + buffer[last - 1]) * kInverseCoefficientBase);
}

class CarryChain {
 public:
  // A chain whose first word receives the carry c.
  explicit CarryChain(double c) { Restart(c); }

  // Releases the words out[count - 1] down to out[0], the most significant
  // last; the coefficients of out[i] are pairs[2i] (high) and pairs[2i + 1]
  // (low).
  void Release(const double* pairs, std::int32_t count, std::int32_t* out);

  // The carry into the next word up, as the serial step would hold it.
  double Carry() const { return fast_ ? q_ + a_ + static_cast<double>(c_) : serial_; }

  // Goes on with the carry c into the next word up instead.
  void Restart(double c);

 private:
  [[nodiscard]] bool ReleaseChunk(const double* pairs, std::int32_t count, std::int32_t* out);

  bool fast_ = true;
  double q_ = 0.0, a_ = 0.0;  // of the word below, while fast
  std::int32_t c_ = 0;        // the chain carry, 0 or 1, while fast
  double serial_ = 0.0;       // the carry, once the serial step has taken over
};

}  // namespace quillion::release
