// Operand staging, guard-word terms and the in-core carry releases.
//
// All arithmetic on coefficients and carries is exact: the values are
// integers below 2^53. Two shortcuts keep the inner loops free of calls and
// give the same values as the truncating double formulas they stand for:
//  - a non-negative 32-bit word w splits as hi = w / 10000 (integer
//    quotient), which equals trunc(w * 1e-4) taken in doubles for every such w
//    (the double product never crosses an integer: 1e-4 is stored slightly
//    too large, by a relative 5e-17, and w / 10^4 is either an integer or at
//    least 1e-4 away from one);
//  - trunc(t) of a double with |t| < 2^63 is the conversion to a 64-bit
//    integer and back (the conversion truncates toward zero).
#include "mp/staging.h"

#include <algorithm>
#include <cstdint>

#include "mp/coefficient_kernels.h"
#include "mp/numeric.h"
#include "mp/release_step.h"

namespace quillion {
namespace {

using release::InitialCarry;
using release::ReleaseWord;

// Splits the count words at src into (hi, lo) pairs at dest.
inline void SplitWords(const std::int32_t* src, double* dest, std::int32_t count) {
  for (std::int32_t k = 0; k < count; ++k) {
    const std::int32_t w = src[k];
    const std::int32_t hi = w / 10000;
    dest[2 * k] = static_cast<double>(hi);
    dest[2 * k + 1] = static_cast<double>(w - hi * 10000);
  }
}

// Reads words of one number through one block buffer, reading a block only
// when the word asked for lies outside the block already there.
class WordReader {
 public:
  WordReader(AppState& st, WorkFile& file, std::int32_t* buffer) : st_(st), file_(file), buffer_(buffer) {}

  std::int32_t Word(std::int32_t k) {
    const std::int32_t block = (k - 1) / st_.blockWords + 1;
    if (block != block_) {
      ReadBlock(st_, file_, block, buffer_);
      block_ = block;
    }
    return buffer_[(k - 1) % st_.blockWords];
  }

  // Words k and k + 1 split into out[0 ... 3] = hi, lo, hi, lo.
  void SplitPair(std::int32_t k, double* out) {
    const std::int32_t words[2] = {Word(k), Word(k + 1)};
    SplitWords(words, out, 2);
  }

 private:
  AppState& st_;
  WorkFile& file_;
  std::int32_t* buffer_;
  std::int32_t block_ = 0;
};

// Tail windows of two factors: H[0 ... 3] the head coefficients (staged
// positions 0 ... 3), H[4 ... 7] the tail coefficients (staged positions
// M/2 ... M/2 + 3). Adds the head x tail products that land at positions
// M/2 ... M/2 + 4: 13 of the 16 index pairs.
void AddWindowProducts(const double* X, const double* Y, double* buffer, std::int32_t M) {
  double* at = buffer + M / 2;
  for (std::int32_t i = 5; i >= 1; --i) {
    for (std::int32_t k = std::max(1, i - 3); k <= std::min(i, 4); ++k) {
      const std::int32_t m = i - k + 5;
      at[i - 1] += X[k - 1] * Y[m - 1] + X[m - 1] * Y[k - 1];
    }
  }
}

// The release of a run of words, split so that nearly all of the work has no
// chain from word to word.
//
// The serial step forms word g and its carry out as (10^4 h + l + c) mod R
// and floor((10^4 h + l + c) / R) (R = 10^8), since every truncated product
// there is the exact quotient by 10^4: a double y = fl(t * 1e-4) of an
// integer t below 2^52 never reaches the next integer above t / 10^4 (the
// stored 1e-4 is too large by a relative 4.8e-17, the gap below that integer
// is at least 10^-4 and the spacing of doubles there at most 2^-13). Any
// exact way to form the same quotients and remainders gives the same words.
// This one takes three steps (see coefficient_kernels.h):
//  1. each word on its own: 10^4 h + l = q R + r with r < R;
//  2. each word with the q of the word below: r_g + q_{g+1} = a R + b;
//  3. f_g = b_g + a_{g+1} lies below R + 2^15, so the carry left for the one
//     chain from word to word is 0 or 1.
// The carry into word g from everything below is then q_{g+1} + a_{g+1} + c.
// Steps 1 and 2 are exact as long as the coefficients lie in 0 ... 2^50 and
// the carry entering the words is below 2^40; the coefficients are checked
// chunk by chunk, and outside that range the serial step takes over (the
// two agree there too, as long as the serial step is exact).
constexpr double kFastCarryLimit = 1099511627776.0;  // 2^40
constexpr std::int32_t kWordRadixInt = 100000000;

// The carry state between runs of words, from the least significant word
// up: q and a of the word just below, and the chain carry (0 or 1).
struct CarryState {
  double q = 0.0;
  double a = 0.0;
  std::int32_t c = 0;
  // The whole carry into the next word up, as the serial step holds it.
  double Total() const { return q + a + static_cast<double>(c); }
};

// Releases words g = g0 ... g1 (g0 >= 2) into out[0 ... g1 - g0], from g1
// down, with the carry state from the words below g1. Returns false, with
// nothing written and the state unchanged, if the chunk's coefficients lie
// outside the range where the split steps are exact.
bool ReleaseChunk(const double* buffer, std::int32_t g0, std::int32_t g1, std::int32_t* out, CarryState& state) {
  alignas(64) double R[kReleaseChunkWords];
  alignas(64) double Q[kReleaseChunkWords + 1];
  alignas(64) double A[kReleaseChunkWords + 1];
  alignas(64) std::int32_t F[kReleaseChunkWords];
  const CoefficientKernels& kernels = SelectedCoefficientKernels();
  const std::int32_t count = g1 - g0 + 1;
  // Word g's high coefficient is at 2g - 3, its low one right after it.
  if (!kernels.splitChunk(buffer + 2 * static_cast<std::int64_t>(g0) - 3, count, R, Q)) return false;
  Q[count] = state.q;
  A[count] = state.a;
  kernels.combineChunk(R, Q, A, F, count);
  std::int32_t c = state.c;
  for (std::int32_t i = count - 1; i >= 0; --i) {
    const std::int32_t w = F[i] + c;
    c = w >= kWordRadixInt ? 1 : 0;
    out[i] = w - c * kWordRadixInt;
  }
  state = CarryState{Q[0], A[0], c};
  return true;
}

// Releases a result of length L (words g = 1 ... L + 2) into words
// offset + 1 ... offset + L + 2 of z. Blocks are visited from the one holding
// the last word down; a block is read first only when it also holds words
// outside the result, which keep their values.
void ReleaseInto(AppState& st, const double* buffer, WorkFile& z, std::int32_t offset, std::int32_t L) {
  const std::int32_t W = st.blockWords;
  std::int32_t* A = st.blockBufferA.data();
  const std::int32_t firstWord = offset + 1;
  const std::int32_t lastWord = offset + L + 2;
  const double initialCarry = InitialCarry(buffer, 2 * L + 4);
  CarryState state{initialCarry, 0.0, 0};
  bool fast = initialCarry >= 0.0 && initialCarry < kFastCarryLimit;
  double c = initialCarry;  // the serial carry, once the fast steps are left
  for (std::int32_t block = (lastWord - 1) / W + 1; block >= (firstWord - 1) / W + 1; --block) {
    const std::int32_t base = (block - 1) * W;  // word number of slot 0, minus 1
    const std::int32_t lo = std::max(firstWord, base + 1);
    const std::int32_t hi = std::min(lastWord, base + W);
    if (lo > base + 1 || hi < base + W) ReadBlock(st, z, block, A);
    // Words k = hi ... max(lo, offset + 2) are result words g = k - offset >= 2.
    const std::int32_t stop = std::max(lo, offset + 2);
    std::int32_t k = hi;
    while (fast && k >= stop) {
      const std::int32_t from = std::max(stop, k - kReleaseChunkWords + 1);
      if (!ReleaseChunk(buffer, from - offset, k - offset, A + (from - base - 1), state)) {
        fast = false;
        c = state.Total();
        break;
      }
      k = from - 1;
    }
    if (fast) c = state.Total();
    for (; k >= stop; --k) {
      const std::int32_t g = k - offset;
      A[k - base - 1] = ReleaseWord(buffer[2 * g - 3], buffer[2 * g - 2], c);
    }
    if (lo == firstWord) {
      // Result word 1 carries everything above: not reduced.
      A[firstWord - base - 1] = static_cast<std::int32_t>(static_cast<std::int64_t>(buffer[0] + c));
    }
    WriteBlock(st, z, block, A);
  }
}

}  // namespace

void LoadCoefficients(AppState& st, WorkFile& file, double* dest, std::int32_t from, std::int32_t count) {
  const std::int32_t W = st.blockWords;
  std::int32_t* A = st.blockBufferA.data();
  std::int32_t blocks = count / W;
  const std::int32_t first = (from - 1) / W;
  if (blocks == 0) {
    const std::int32_t slot = (from - 1) % W;
    if (slot != 0) {
      // A range shorter than a block that starts inside one; with lengths
      // that are powers of two it never reaches past that block.
      ReadBlock(st, file, first + 1, A);
      SplitWords(A + slot, dest, std::min(count, W - slot));
      return;
    }
    blocks = 1;
  }
  const std::int32_t per = std::min(count, W);
  for (std::int32_t j = 1; j <= blocks; ++j) {
    ReadBlock(st, file, first + j, A);
    SplitWords(A, dest + 2 * static_cast<std::int64_t>(j - 1) * per, per);
  }
}

void AddTailCrossTerms(AppState& st, WorkFile& x, WorkFile& y, double* buffer, std::int32_t n, std::int32_t M) {
  double X[8], Y[8];
  WordReader rx(st, x, st.blockBufferA.data());
  rx.SplitPair(1, X);
  rx.SplitPair(n + 1, X + 4);
  WordReader ry(st, y, st.blockBufferB.data());
  ry.SplitPair(1, Y);
  ry.SplitPair(n + 1, Y + 4);
  AddWindowProducts(X, Y, buffer, M);
}

void AddHalfProductTailTerms(AppState& st, WorkFile& x, WorkFile& y, double* buffer, std::int32_t n,
                             std::int32_t M) {
  const std::int32_t half = n / 2;
  double X[8], Y[8];
  WordReader rx(st, x, st.blockBufferA.data());
  rx.SplitPair(1, X);
  rx.SplitPair(half + 1, X + 4);
  WordReader ry(st, y, st.blockBufferB.data());
  ry.SplitPair(half + 1, Y);
  ry.SplitPair(n + 1, Y + 4);
  if (n == 2) {
    // y's word 3 is both its second head word and its first tail word; it
    // enters as a tail word only. Positions M ... M + 2 lie beyond the
    // transform's output.
    Y[2] = 0.0;
    Y[3] = 0.0;
    buffer[M / 2 + 2] = 0.0;
    buffer[M / 2 + 3] = 0.0;
    buffer[M / 2 + 4] = 0.0;
  }
  AddWindowProducts(X, Y, buffer, M);
}

void AddHalfSquareTailTerms(AppState& st, WorkFile& x, double* buffer, std::int32_t n, std::int32_t M) {
  const std::int32_t W = st.blockWords;
  const std::int32_t half = n / 2;
  double T[4];
  WordReader(st, x, st.blockBufferA.data()).SplitPair(half + 1, T);
  std::fill(buffer + M, buffer + M + 5, 0.0);

  // Twice every staged word times the two guard words. Word j lands with its
  // high half at position 2j - 2 + M/2.
  const std::int32_t* A = st.blockBufferA.data();
  const std::int32_t blocks = std::max(1, (n / W) / 2);
  const std::int32_t per = std::min(half, W);
  for (std::int32_t b = 1; b <= blocks; ++b) {
    ReadBlock(st, x, b, st.blockBufferA.data());
    double* at = buffer + M / 2 + 2 * static_cast<std::int64_t>(b - 1) * per;
    for (std::int32_t s = 0; s < per; ++s, at += 2) {
      const std::int32_t w = A[s];
      const std::int32_t whi = w / 10000;
      const double hi = static_cast<double>(whi) * 2.0;
      const double lo = static_cast<double>(w - whi * 10000) * 2.0;
      at[0] += T[0] * hi;
      at[1] += T[0] * lo + T[1] * hi;
      at[2] += T[1] * lo + T[2] * hi;
      at[3] += T[2] * lo + T[3] * hi;
      at[4] += T[3] * lo;
    }
  }

  // The square of the guard words, as far as it lands at M ... M + 4.
  for (std::int32_t i = 5; i >= 1; --i) {
    for (std::int32_t k = std::max(1, i - 3); k <= std::min(i, 4); ++k) {
      buffer[M + i - 1] += T[i - k] * T[k - 1];
    }
  }
}

void ReleaseCarries(AppState& st, const double* buffer, WorkFile& z, std::int32_t n) {
  ReleaseInto(st, buffer, z, 0, n);
}

void ReleaseCarriesUpperHalf(AppState& st, const double* buffer, WorkFile& z, std::int32_t n) {
  ReleaseInto(st, buffer, z, n / 2, n / 2);
}

}  // namespace quillion
