// An exact model, on GMP integers, of what the products compute word for
// word: which words of which operand are staged as base-10^4 coefficients,
// which guard-word products enter, where the result lands and how the carry
// release truncates. Each product mode is described as a sum of products of
// staged word ranges (ProductCoefficients::AddProduct), so a new mode, or
// the estimate terms of the out-of-core products, is one more description.
//
// Words are given as vectors in which element k - 1 is word k of a number.
#pragma once

#include <cstdint>
#include <vector>

#include <gmp.h>

namespace quillion::testing {

using Words = std::vector<std::int32_t>;

// Words from ... from + count - 1 of a number, split into (hi, lo) pairs and
// staged from coefficient position `at`: hi of word from + r at position
// at + 2r, lo at at + 2r + 1.
struct StagedRange {
  const Words* words;
  std::int32_t from;
  std::int32_t count;
  std::int64_t at;
};

// The integer coefficients of a product before its carry release: position
// j (from 0) has weight 10^(-4 (j + 2)) relative to the result's offset.
// Positions 0 ... size - 1 are kept; a product that lands beyond them is
// dropped, as the release never reads it.
class ProductCoefficients {
 public:
  explicit ProductCoefficients(std::int64_t size) : c_(static_cast<std::size_t>(size), 0) {}

  std::int64_t Size() const { return static_cast<std::int64_t>(c_.size()); }
  std::int64_t operator[](std::int64_t j) const { return c_[static_cast<std::size_t>(j)]; }

  // Adds factor * (a staged) * (b staged): every coefficient pair (p, q)
  // adds a_p * b_q at position p + q. Words must be non-negative.
  void AddProduct(const StagedRange& a, const StagedRange& b, std::int64_t factor = 1);

  // Sets one position directly (a test of the release alone).
  void Set(std::int64_t j, std::int64_t value) { c_[static_cast<std::size_t>(j)] = value; }

 private:
  std::vector<std::int64_t> c_;
};

// The words 1 ... L + 2 that the carry release of a result of length L forms
// from the coefficients (which must hold positions 0 ... 2L + 4): positions
// 0 ... 2L + 2 in full, positions 2L + 3 and 2L + 4 as the initial carry
// floor((c[2L+3] * 10^4 + c[2L+4]) / 10^8), nothing beyond. Word 1 is not
// reduced.
Words ReleaseWords(const ProductCoefficients& c, std::int32_t L);

// The coefficients each in-core mode forms (length n, a power of two >= 2;
// operands hold at least n + 2 words):
//  - full product: x's and y's words 1 ... n in the transform, plus x's and
//    y's words 1, 2 times the other's guard words n + 1, n + 2;
//  - half product: x's words 1 ... n/2 times y's words n/2 + 1 ... n, plus
//    x's words 1, 2 times y's guard words n + 1, n + 2 and x's guard words
//    n/2 + 1, n/2 + 2 times y's words n/2 + 1, n/2 + 2 (for n = 2 y's word 3
//    is a guard word only);
//  - half square: the square of x's words 1 ... n/2 + 2.
// Guard words never meet words 3 ... n of the other factor, nor each other
// except in the half square.
ProductCoefficients ProductTerms(const Words& x, const Words& y, std::int32_t n);
ProductCoefficients HalfProductTerms(const Words& x, const Words& y, std::int32_t n);
ProductCoefficients HalfSquareTerms(const Words& x, std::int32_t n);

// Words 1 ... n + 2 of z after a full product, a square (y = x) or a half
// square.
Words ModelProduct(const Words& x, const Words& y, std::int32_t n);
Words ModelHalfSquare(const Words& x, std::int32_t n);
// z after a half product: a copy of zBefore with words n/2 + 1 ... n + 2
// replaced by the result; every other word keeps its value.
Words ModelHalfProduct(const Words& x, const Words& y, const Words& zBefore, std::int32_t n);

// How far the released result lies below the exact product of the two
// factors, in units of its last word. a and b are the factors' words (a[0]
// with weight 10^-8, a[k] with weight 10^(-8 (k + 1))), result the released
// words with the same weights. A model that stands for a product of a and b
// gives a value in 0 ... ProductShortfallBound(L): it drops only
// non-negative terms (guard words against the far words of the other
// factor, and everything below the last word).
std::int64_t ProductShortfall(const Words& a, const Words& b, const Words& result);
std::int64_t ProductShortfallBound(std::int32_t L);

// Words first ... last (from 1) of a number, as a new vector.
Words Slice(const Words& words, std::int32_t first, std::int32_t last);

}  // namespace quillion::testing
