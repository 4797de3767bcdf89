// Operand staging, guard-word terms and the in-core carry releases.
//
// All arithmetic on coefficients and carries is exact: the values are
// integers below 2^53. Words split into coefficients in integer arithmetic
// (SplitWord) and carries truncate through a 64-bit integer (Truncate), both
// giving the same values as the truncating double formulas they stand for.
#include "mul/staging.h"

#include <algorithm>
#include <cstdint>

#include "mul/carry_chain.h"
#include "mul/coefficient_kernels.h"
#include "mp/numeric.h"
#include "platform/contract.h"

namespace quillion {
namespace {

using release::InitialCarry;

// Splits the count words at src into (hi, lo) pairs at dest.
inline void SplitWords(const std::int32_t* src, double* dest, std::int32_t count) {
  for (std::int32_t k = 0; k < count; ++k) {
    const WordHalves halves = SplitWord(src[k]);
    dest[2 * k] = static_cast<double>(halves.high);
    dest[2 * k + 1] = static_cast<double>(halves.low);
  }
}

// Reads words of one number through one block buffer, reading a block only
// when the word asked for lies outside the block already there.
class WordReader {
 public:
  WordReader(WorkStore& st, WorkFile& file, std::int32_t* buffer) : st_(st), file_(file), buffer_(buffer) {}

  std::int32_t Word(std::int32_t k) {
    const std::int32_t block = (k - 1) / st_.BlockWords() + 1;
    if (block != block_) {
      ReadBlock(st_, file_, block, buffer_);
      block_ = block;
    }
    return buffer_[(k - 1) % st_.BlockWords()];
  }

  // Words k and k + 1 split into out[0 ... 3] = hi, lo, hi, lo.
  void SplitPair(std::int32_t k, double* out) {
    const std::int32_t words[2] = {Word(k), Word(k + 1)};
    SplitWords(words, out, 2);
  }

 private:
  WorkStore& st_;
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

// Releases a result of length L (words g = 1 ... L + 2) into words
// offset + 1 ... offset + L + 2 of z. Blocks are visited from the one holding
// the last word down; a block is read first only when it also holds words
// outside the result, which keep their values.
void ReleaseInto(WorkStore& st, const double* buffer, WorkFile& z, std::int32_t offset, std::int32_t L) {
  const std::int32_t W = st.BlockWords();
  std::int32_t* A = st.BlockA();
  const std::int32_t firstWord = offset + 1;
  const std::int32_t lastWord = offset + L + 2;
  release::CarryChain chain(InitialCarry(buffer, 2 * L + 4));
  for (std::int32_t block = (lastWord - 1) / W + 1; block >= (firstWord - 1) / W + 1; --block) {
    const std::int32_t base = (block - 1) * W;  // word number of slot 0, minus 1
    const std::int32_t lo = std::max(firstWord, base + 1);
    const std::int32_t hi = std::min(lastWord, base + W);
    if (lo > base + 1 || hi < base + W) ReadBlock(st, z, block, A);
    // Words k = stop ... hi are result words g = k - offset >= 2, whose high
    // coefficient is at 2g - 3 and low one right after it.
    const std::int32_t stop = std::max(lo, offset + 2);
    if (hi >= stop) {
      chain.Release(buffer + 2 * static_cast<std::int64_t>(stop - offset) - 3, hi - stop + 1, A + (stop - base - 1));
    }
    if (lo == firstWord) {
      // Result word 1 carries everything above: not reduced.
      A[firstWord - base - 1] = static_cast<std::int32_t>(static_cast<std::int64_t>(buffer[0] + chain.Carry()));
    }
    WriteBlock(st, z, block, A);
  }
}

}  // namespace

void LoadCoefficients(WorkStore& st, WorkFile& file, double* dest, std::int32_t from, std::int32_t count) {
  const std::int32_t W = st.BlockWords();
  QUILLION_ASSERT(from >= 1 && count >= 0);
  std::int32_t* A = st.BlockA();
  std::int32_t blocks = count / W;
  const std::int32_t first = (from - 1) / W;
  if (blocks == 0) {
    const std::int32_t slot = (from - 1) % W;
    if (slot != 0) {
      // A range shorter than a block that starts inside one; with lengths
      // that are powers of two it never reaches past that block.
      ReadBlock(st, file, first + 1, A);
      SelectedCoefficientKernels().splitWords(A + slot, dest, std::min(count, W - slot));
      return;
    }
    blocks = 1;
  }
  const std::int32_t per = std::min(count, W);
  const auto split = SelectedCoefficientKernels().splitWords;
  for (std::int32_t j = 1; j <= blocks; ++j) {
    ReadBlock(st, file, first + j, A);
    split(A, dest + 2 * static_cast<std::int64_t>(j - 1) * per, per);
  }
}

void AddTailCrossTerms(WorkStore& st, WorkFile& x, WorkFile& y, double* buffer, std::int32_t n, std::int32_t M) {
  double X[8], Y[8];
  WordReader rx(st, x, st.BlockA());
  rx.SplitPair(1, X);
  rx.SplitPair(n + 1, X + 4);
  WordReader ry(st, y, st.BlockB());
  ry.SplitPair(1, Y);
  ry.SplitPair(n + 1, Y + 4);
  AddWindowProducts(X, Y, buffer, M);
}

void AddHalfProductTailTerms(WorkStore& st, WorkFile& x, WorkFile& y, double* buffer, std::int32_t n,
                             std::int32_t M) {
  const std::int32_t half = n / 2;
  double X[8], Y[8];
  WordReader rx(st, x, st.BlockA());
  rx.SplitPair(1, X);
  rx.SplitPair(half + 1, X + 4);
  WordReader ry(st, y, st.BlockB());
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

void AddHalfSquareTailTerms(WorkStore& st, WorkFile& x, double* buffer, std::int32_t n, std::int32_t M) {
  const std::int32_t W = st.BlockWords();
  const std::int32_t half = n / 2;
  double T[4];
  WordReader(st, x, st.BlockA()).SplitPair(half + 1, T);
  std::fill(buffer + M, buffer + M + 5, 0.0);

  // Twice every staged word times the two guard words. Word j lands with its
  // high half at position 2j - 2 + M/2.
  const std::int32_t* A = st.BlockA();
  const std::int32_t blocks = std::max(1, (n / W) / 2);
  const std::int32_t per = std::min(half, W);
  for (std::int32_t b = 1; b <= blocks; ++b) {
    ReadBlock(st, x, b, st.BlockA());
    double* at = buffer + M / 2 + 2 * static_cast<std::int64_t>(b - 1) * per;
    for (std::int32_t s = 0; s < per; ++s, at += 2) {
      const WordHalves halves = SplitWord(A[s]);
      const double hi = static_cast<double>(halves.high) * 2.0;
      const double lo = static_cast<double>(halves.low) * 2.0;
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

void ReleaseCarries(WorkStore& st, const double* buffer, WorkFile& z, std::int32_t n) {
  ReleaseInto(st, buffer, z, 0, n);
}

void ReleaseCarriesUpperHalf(WorkStore& st, const double* buffer, WorkFile& z, std::int32_t n) {
  ReleaseInto(st, buffer, z, n / 2, n / 2);
}

}  // namespace quillion
