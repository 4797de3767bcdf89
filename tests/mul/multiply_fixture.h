// Shared by the out-of-core and dispatcher tests: a run state with numbers of
// full length in ia.dat, ib.dat and it.dat, the kinds of operands, and the
// words each product mode leaves in z's file according to the exact models.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "mul/multiply.h"
#include "support/out_of_core_reference.h"
#include "support/product_reference.h"
#include "support/scratch.h"

namespace quillion::testing {

// A run with numbers of numberWords words, blocks of blockWords words and a
// buffer of transformLength doubles; x, y and z are ia.dat, ib.dat, it.dat.
class ProductRun {
 public:
  ProductRun(std::int32_t numberWords, std::int32_t blockWords, std::int32_t transformLength)
      : f(numberWords, blockWords, transformLength), fileWords((numberWords / blockWords + 1) * blockWords) {}

  RunFixture f;
  const std::int32_t fileWords;  // words of a number file of full length

  WorkFile& X() { return f.st.fileA; }
  WorkFile& Y() { return f.st.fileB; }
  WorkFile& Z() { return f.st.fileT; }
  Words Read(const WorkFile& file) const { return ReadWords(file, fileWords); }
  std::int64_t FileSize(const std::string& name) const {
    struct stat info {};
    return ::stat(f.dir.File(name).c_str(), &info) == 0 ? static_cast<std::int64_t>(info.st_size) : -1;
  }
};

enum class Operands { Random, AllNines, LargeWord1, LastWordRadix };

inline const char* OperandsName(Operands kind) {
  switch (kind) {
    case Operands::Random: return "Random";
    case Operands::AllNines: return "AllNines";
    case Operands::LargeWord1: return "LargeWord1";
    case Operands::LastWordRadix: return "LastWordRadix";
  }
  return "?";
}

// A whole number file of `words` words whose number of length n is of the
// kind: random words (word 1 below 4.0); every word 99999999 (the largest
// coefficients, the hardest case for rounding); word 1 far above 10^8 (x
// near 9.9, y near 2.1, so that a square and a product keep word 1 below
// 2^31); word n + 2 exactly 10^8, as a subtraction from an integer leaves it.
inline Words MakeOperand(Operands kind, std::uint64_t seed, std::int32_t words, std::int32_t n, bool first) {
  Words w = RandomWords(seed, words, 400000000);
  switch (kind) {
    case Operands::Random:
      break;
    case Operands::AllNines:
      std::fill(w.begin(), w.end(), 99999999);
      break;
    case Operands::LargeWord1:
      w[0] = first ? 987654321 : 212345678;
      break;
    case Operands::LastWordRadix:
      w[static_cast<std::size_t>(n) + 1] = 100000000;
      break;
  }
  return w;
}

using enum ProductMode;

inline constexpr ProductMode kAllModes[] = {Product,          HalfProduct,       Square,
                                            HalfSquare,       ProductKeepFirst,  ProductKeepSecond,
                                            ProductReuseFirst, HalfProductReuseKept, HalfProductAfterHalfSquare};

// The rule the products follow: full products of two operands run in core
// only in band A, half products and squares in bands A and B, half squares in
// bands A, B and C; everything else runs out of core.
inline bool RunsOutOfCore(ProductMode mode, Band band) {
  switch (mode) {
    case HalfSquare:
      return band == Band::D;
    case HalfProduct:
    case HalfProductReuseKept:
    case HalfProductAfterHalfSquare:
    case Square:
      return band >= Band::C;
    default:
      return band >= Band::B;
  }
}

// What z's whole file holds after Multiply (x, y, z, n, mode) in a run with
// buffer b and no kept transforms from earlier calls.
inline Words ExpectedAfterMultiply(const Words& x, const Words& y, const Words& zBefore, std::int32_t n,
                                   ProductMode mode, std::int32_t b) {
  const Band band = BandOf(n, b);
  const std::int32_t s = b / 4;
  Words result;
  switch (mode) {
    case HalfProduct:
    case HalfProductReuseKept:
    case HalfProductAfterHalfSquare:
      return !RunsOutOfCore(mode, band) ? ModelHalfProduct(x, y, zBefore, n) : ModelOutOfCoreHalfProduct(x, y, zBefore, n, s);
    case Square:
      result = !RunsOutOfCore(mode, band) ? ModelProduct(x, x, n) : ModelOutOfCoreProduct(x, x, n, s, n / s);
      break;
    case HalfSquare:
      result = !RunsOutOfCore(mode, band) ? ModelHalfSquare(x, n) : ModelOutOfCoreHalfSquare(x, n, s);
      break;
    default: {
      // The full products; ProductKeepSecond multiplies only y's segments
      // 1 ... c/2 + 1 out of core.
      const std::int32_t c = n / s;
      result = !RunsOutOfCore(mode, band) ? ModelProduct(x, y, n) : ModelOutOfCoreProduct(x, y, n, s, mode == ProductKeepSecond ? c / 2 + 1 : c);
      break;
    }
  }
  Words z = zBefore;
  std::copy(result.begin(), result.end(), z.begin());
  return z;
}

// Synthetic Newton iterates: the iterate of the step at length f is the
// first `agree` words of the previous one, then random words up to word
// f/2 + 2, zero beyond.
inline Words NextIterate(const Words& prev, std::int32_t agree, std::int32_t f, std::uint64_t seed) {
  Words next = RandomWords(seed, static_cast<std::int32_t>(prev.size()), 200000000);
  std::copy(prev.begin(), prev.begin() + agree, next.begin());
  std::fill(next.begin() + f / 2 + 2, next.end(), 0);
  return next;
}

// A residual of the step at length f in place of words 1 ... f + 2 of a
// file: words 1 ... f/2 zero, f/2 + 1 ... f + 2 random.
inline Words WithResidual(Words words, std::int32_t f, std::uint64_t seed) {
  const Words fresh = RandomWords(seed, f + 2, 100000000);
  std::fill(words.begin(), words.begin() + f / 2, 0);
  std::copy(fresh.begin() + f / 2, fresh.end(), words.begin() + f / 2);
  return words;
}

// The plain mode whose words a reusing mode must give.
inline ProductMode PlainMode(ProductMode mode) {
  switch (mode) {
    case ProductKeepFirst:
    case ProductKeepSecond:
    case ProductReuseFirst:
      return Product;
    case HalfProductReuseKept:
    case HalfProductAfterHalfSquare:
      return HalfProduct;
    default:
      return mode;
  }
}

}  // namespace quillion::testing
