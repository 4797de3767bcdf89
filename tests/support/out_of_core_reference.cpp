#include "support/out_of_core_reference.h"

#include <algorithm>

#include "support/scratch.h"

namespace quillion::testing {
namespace {

constexpr std::int32_t kEstimateWords = 4;

std::int64_t Position(std::int32_t segment, std::int32_t s) { return 2 * static_cast<std::int64_t>(segment - 1) * s; }

// The guard-word cross terms of a full product of length n whose result frame
// puts x's (and y's) word 1 at position 0 and the guard words at `guards`.
void AddCrossTerms(ProductCoefficients& c, const Words& x, std::int32_t xHead, const Words& y,
                   std::int32_t yHead, std::int32_t n, std::int64_t guards) {
  c.AddProduct({&x, xHead, 2, 0}, {&y, n + 1, 2, guards});
  c.AddProduct({&x, n + 1, 2, guards}, {&y, yHead, 2, 0});
}

}  // namespace

Words ReleaseWordsInParts(const std::vector<ProductCoefficients>& parts, std::int32_t L) {
  mpz_t sum, part;
  mpz_inits(sum, part, nullptr);
  for (const ProductCoefficients& p : parts) {
    WordsToMpz(part, ReleaseWords(p, L));
    mpz_add(sum, sum, part);
  }
  Words words = MpzToWords(sum, L + 2);
  mpz_clears(sum, part, nullptr);
  return words;
}

Words ModelOutOfCoreProduct(const Words& x, const Words& y, std::int32_t n, std::int32_t s, std::int32_t yLast) {
  const std::int32_t c = n / s;
  const std::int64_t size = 2 * static_cast<std::int64_t>(n) + 5;
  ProductCoefficients diagonals(size), estimate(size);
  // Diagonals 1 ... c: segment pairs (i, j) with i + j <= c + 1.
  for (std::int32_t i = 1; i <= c; ++i) {
    const std::int32_t j = std::min(c + 1 - i, yLast);
    if (j >= 1) diagonals.AddProduct({&x, (i - 1) * s + 1, s, Position(i, s)}, {&y, 1, j * s, 0});
  }
  // Diagonal c + 1 from the first words of its segments, both indices >= 2.
  for (std::int32_t d = c; d >= 2; --d) {
    const std::int32_t i = c - d + 2;
    estimate.AddProduct({&x, (i - 1) * s + 1, kEstimateWords, Position(i, s)},
                        {&y, (d - 1) * s + 1, kEstimateWords, Position(d, s)});
  }
  AddCrossTerms(estimate, x, 1, y, 1, n, 2 * static_cast<std::int64_t>(n));
  return ReleaseWordsInParts({diagonals, estimate}, n);
}

Words ModelOutOfCoreHalfProduct(const Words& x, const Words& y, const Words& zBefore, std::int32_t n,
                                std::int32_t s) {
  const std::int32_t half = n / 2;
  const std::int32_t c = half / s;
  const std::int64_t size = static_cast<std::int64_t>(n) + 5;
  ProductCoefficients diagonals(size), estimate(size);
  for (std::int32_t i = 1; i <= c; ++i) {
    diagonals.AddProduct({&x, (i - 1) * s + 1, s, Position(i, s)}, {&y, half + 1, (c + 1 - i) * s, 0});
  }
  for (std::int32_t d = c; d >= 2; --d) {
    const std::int32_t i = c - d + 2;
    estimate.AddProduct({&x, (i - 1) * s + 1, kEstimateWords, Position(i, s)},
                        {&y, half + (d - 1) * s + 1, kEstimateWords, Position(d, s)});
  }
  if (c == 1) {
    // The half product's own guard terms: x's head words against y's guard
    // words, x's guard words n/2 + 1, n/2 + 2 against y's first tail words.
    estimate.AddProduct({&x, 1, 2, 0}, {&y, n + 1, 2, n});
    estimate.AddProduct({&x, half + 1, 2, n}, {&y, half + 1, 2, 0});
  } else {
    AddCrossTerms(estimate, x, 1, y, 1, n, n);
  }
  const Words result = ReleaseWordsInParts({diagonals, estimate}, half);
  Words z = zBefore;
  std::copy(result.begin(), result.end(), z.begin() + half);
  return z;
}

Words ModelOutOfCoreHalfSquare(const Words& x, std::int32_t n, std::int32_t s) {
  const std::int32_t top = n / 2 / s + 1;  // the head's segments and one more
  const std::int64_t size = 2 * static_cast<std::int64_t>(n) + 5;
  ProductCoefficients diagonals(size), last(size);
  const StagedRange below{&x, 1, (top - 1) * s, 0};
  const StagedRange topSegment{&x, (top - 1) * s + 1, s, Position(top, s)};
  diagonals.AddProduct(below, below);
  diagonals.AddProduct(below, topSegment, 2);
  // The top segment's square is the least significant diagonal: it only sets
  // the guard words.
  last.AddProduct(topSegment, topSegment);
  return ReleaseWordsInParts({diagonals, last}, n);
}

}  // namespace quillion::testing
