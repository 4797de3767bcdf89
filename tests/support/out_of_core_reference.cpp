#include "support/out_of_core_reference.h"

#include <algorithm>

namespace quillion::testing {
namespace {

constexpr std::int32_t kEstimateWords = 4;

std::int64_t Position(std::int32_t segment, std::int32_t s) { return 2 * static_cast<std::int64_t>(segment - 1) * s; }


}  // namespace

Words ReleaseWordsInParts(const std::vector<ProductCoefficients>& parts, std::int32_t L) {
  // Adds the parts' words from the last up; word 1 takes what is left.
  std::vector<std::int64_t> sum(static_cast<std::size_t>(L) + 2, 0);
  for (const ProductCoefficients& p : parts) {
    const Words words = ReleaseWords(p, L);
    for (std::size_t k = 0; k < sum.size(); ++k) sum[k] += words[k];
  }
  Words words(sum.size());
  std::int64_t carry = 0;
  for (std::size_t k = sum.size() - 1; k >= 1; --k) {
    const std::int64_t t = sum[k] + carry;
    carry = t / 100000000;
    words[k] = static_cast<std::int32_t>(t % 100000000);
  }
  words[0] = static_cast<std::int32_t>(sum[0] + carry);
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
  const std::int64_t guards = 2 * static_cast<std::int64_t>(n);  // position of the guard words
  estimate.AddProduct({&x, 1, 2, 0}, {&y, n + 1, 2, guards});
  estimate.AddProduct({&x, n + 1, 2, guards}, {&y, 1, 2, 0});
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
  // The half product's own guard terms: x's head words against y's guard
  // words, x's guard words n/2 + 1, n/2 + 2 against y's first tail words.
  estimate.AddProduct({&x, 1, 2, 0}, {&y, n + 1, 2, n});
  estimate.AddProduct({&x, half + 1, 2, n}, {&y, half + 1, 2, 0});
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
