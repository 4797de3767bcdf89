#include "calc/newton.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "mp/number.h"
#include "mp/numeric.h"
#include "mul/multiply.h"

namespace quillion {
namespace {

// 1.0 as word 1.
constexpr std::int32_t kOne = kRadix;

// Turns the product c (close to 1) into |c - 1| in place, at length f.
// Returns true when c was below 1, so that the correction is to be added.
bool FormResidual(WorkStore& st, WorkFile& c, std::int32_t f) {
  std::int32_t* A = st.BlockA();
  ReadBlock(st, c, 1, A);
  if (A[0] < kOne) {
    SubtractFromInteger(st, 1, c, c, f);
    return true;
  }
  A[0] -= kOne;
  WriteBlock(st, c, 1, A);
  return false;
}

// b := v + corr or v - corr, where b holds the correction.
void ApplyCorrection(WorkStore& st, WorkFile& v, WorkFile& b, std::int32_t f, bool add) {
  if (add) {
    AddNumbers(st, v, b, b, f);
  } else {
    SubtractNumbers(st, v, b, b, f);
  }
}

// Counts how far the new iterate b agrees with the previous one in v; the
// products of the next step learn it through the hints.
bool Converged(WorkStore& st, WorkFile& b, WorkFile& v, std::int32_t f, std::int32_t N, ProductHints& hints) {
  hints.iterateAgreedWords = CountAgreeingWords(st, b, v, f, hints.iterateAgreedWords);
  return hints.iterateAgreedWords >= N / 2 + 1;
}

// A keeping product whose plan took the first-pass rule: later steps take
// the second-pass rule.
void Keeping(ProductHints& hints, const ProductPlan& plan) {
  if (plan.firstPassTaken) hints.firstPass = false;
}

// An iteration that became exact converges before the full length; the words
// of b past its working length still hold older contents, which the result
// must not carry.
void ClearPastWorkingLength(WorkStore& st, WorkFile& b, std::int32_t f, std::int32_t N) {
  if (f < N) ClearNumberFrom(st, b, f + 3, N);
}

// Puts the square root's first iterate in v (y) and returns its first step,
// which works at length 2^step (at most half the full length). The first
// loops start from a double estimate at step 1; later ones resume from the
// inverse root of the previous loop at the smallest power of two above the
// words on which the means already agree.
std::int32_t StartSquareRoot(const ProductOperands& p, std::int32_t size, std::int32_t loopIndex,
                             std::int32_t agreedWords) {
  WorkStore& st = p.engine.Store();
  if (loopIndex <= 3) {
    ClearNumber(st, p.y, p.n);
    const double x = NumberToDouble(st, p.x);
    NumberFromDouble(st, 1.0 / std::sqrt(x), p.y);
    return 1;
  }
  std::int32_t h = agreedWords - 1;
  if (h <= 1) h = 1;
  const std::int32_t j0 = std::bit_width(static_cast<std::uint32_t>(h));  // floor(log2 h) + 1
  if (j0 <= size - 3) ClearNumberFrom(st, p.y, std::min(IntegerPower(2, j0), p.n / 2) / 2 + 3, p.n);
  return j0;
}

// b := |w - b| for b close to w, whose first n/2 words then are zero; returns
// true when b was below w, so that the correction is to be added. Fails with
// "NOT CONVERGENT IN SQR" when the two are not that close: the half product
// that follows takes only the last n/2 words.
bool FormRootResidual(WorkStore& st, WorkFile& w, WorkFile& b, std::int32_t n) {
  const Comparison c = CompareNumbers(st, w, b, n);
  if (c.order >= 0) {
    SubtractNumbers(st, w, b, b, n);
  } else {
    SubtractNumbers(st, b, w, b, n);
  }
  // Numbers that differ first in word n/2 or above can still be closer than
  // a unit of it, after a borrow.
  if (c.agreed < n / 2 && CountLeadingZeroWords(st, b, n, c.agreed) < n / 2) {
    FailRun(st, RunFailure::NotConvergent(ConvergenceCheck::SquareRoot));
  }
  return c.order > 0;
}

}  // namespace

// b := sqrt(w) from v, 1/sqrt(w) to half the length: y = w v is right to
// about n/2 words, and y + v (w - y^2) / 2 to n. w's transform at n/2 is the
// one its last Newton step kept.
void RootFromInverse(const ProductOperands& p, WorkFile& y) {
  WorkStore& st = p.engine.Store();
  WorkFile& w = p.x;
  const std::int32_t n = p.n;
  Multiply({p.engine, w, p.y, y, n / 2}, ProductMode::ProductReuseFirst);  // y = w v
  ClearNumberFrom(st, y, n / 2 + 3, n);
  Multiply({p.engine, y, y, p.z, n}, ProductMode::HalfSquare);             // b = y^2
  const bool below = FormRootResidual(st, w, p.z, n);                      // b = |w - y^2|
  Multiply({p.engine, p.y, p.z, p.z, n}, ProductMode::HalfProduct);        // b = v |w - y^2|
  HalveNumber(st, p.z, n);
  ApplyCorrection(st, y, p.z, n, below);                                   // b = y + v (w - y^2) / 2
}

void Reciprocal(const ProductOperands& p, std::int32_t size) {
  ProductEngine& engine = p.engine;
  WorkStore& st = engine.Store();
  WorkFile& t = p.x;
  WorkFile& v = p.y;
  WorkFile& b = p.z;
  const std::int32_t N = p.n;
  ClearNumber(st, v, N);
  const double d = 1.0 / NumberToDouble(st, t);
  NumberFromDouble(st, d, v);

  ProductHints hints;
  hints.firstPass = true;
  std::int32_t f = 2;
  for (std::int32_t j = 1; j <= size - 3; ++j, f *= 2) {
    Keeping(hints, Multiply({engine, t, v, b, f}, ProductMode::ProductKeepSecond, hints));  // b = t v
    const bool below = FormResidual(st, b, f);                   // b = |1 - t v|
    Multiply({engine, v, b, b, f}, ProductMode::HalfProductReuseKept, hints);  // b = v |1 - t v|
    ApplyCorrection(st, v, b, f, below);                         // b = v + v (1 - t v)
    if (Converged(st, b, v, f, N, hints)) {
      ClearPastWorkingLength(st, b, f, N);
      return;
    }
    CopyNumber(st, b, v, f);
  }
  FailRun(st, RunFailure::NotConvergent(ConvergenceCheck::Reciprocal));
}

void InverseSqrtOfTwo(ProductEngine& engine, WorkFile& b, WorkFile& v, std::int32_t N, std::int32_t size) {
  WorkStore& st = engine.Store();
  ClearNumber(st, v, N);
  const double d = 1.0 / std::sqrt(2.0);
  NumberFromDouble(st, d, v);

  ProductHints hints;
  std::int32_t f = 2;
  for (std::int32_t j = 1; j <= size - 3; ++j, f *= 2) {
    Multiply({engine, v, v, b, f}, ProductMode::HalfSquare, hints);  // b = v^2
    MultiplyBySmall(st, b, 2, b, f);                             // b = 2 v^2
    const bool below = FormResidual(st, b, f);                   // b = |1 - 2 v^2|
    Multiply({engine, v, b, b, f}, ProductMode::HalfProductAfterHalfSquare, hints);  // b = v |1 - 2 v^2|
    HalveNumber(st, b, f);
    ApplyCorrection(st, v, b, f, below);                         // b = v + v (1 - 2 v^2) / 2
    if (Converged(st, b, v, f, N, hints)) {
      ClearPastWorkingLength(st, b, f, N);
      return;
    }
    CopyNumber(st, b, v, f);
  }
  FailRun(st, RunFailure::NotConvergent(ConvergenceCheck::InverseSqrtOfTwo));
}

void SquareRoot(const ProductOperands& p, WorkFile& scratch, std::int32_t size, std::int32_t loopIndex,
                std::int32_t agreedWords) {
  ProductEngine& engine = p.engine;
  WorkStore& st = engine.Store();
  WorkFile& w = p.x;
  WorkFile& v = p.y;
  WorkFile& b = p.z;
  const std::int32_t N = p.n;
  const std::int32_t half = N / 2;
  const std::int32_t j0 = StartSquareRoot(p, size, loopIndex, agreedWords);

  // The inverse root is needed to half the length only. Its steps double
  // the length up to n/2; a step at n/2 that does not yet show convergence
  // is taken once more at n/2. A step at f takes v to f/2 words, as its
  // residual must have f/2 leading zero words: for the second step at n/2, v
  // is cut back to them.
  ProductHints hints;
  hints.meansAgreedWords = agreedWords;
  hints.firstPass = true;
  std::int32_t last = 0;  // the length of the step before
  for (std::int32_t j = j0; j <= size - 3; ++j) {
    const std::int32_t f = std::min(IntegerPower(2, j), half);
    if (f == last) ClearNumberFrom(st, v, f / 2 + 3, N);
    last = f;
    Multiply({engine, v, v, b, f}, ProductMode::HalfSquare, hints);  // b = v^2
    Keeping(hints, Multiply({engine, w, b, b, f}, ProductMode::ProductKeepFirst, hints));  // b = w v^2
    const bool below = FormResidual(st, b, f);                   // b = |1 - w v^2|
    Multiply({engine, v, b, b, f}, ProductMode::HalfProductAfterHalfSquare, hints);  // b = v |1 - w v^2|
    HalveNumber(st, b, f);
    ApplyCorrection(st, v, b, f, below);                         // b = v + v (1 - w v^2) / 2
    const bool converged = Converged(st, b, v, f, half, hints);
    // v was zero past word f/2 + 2 and now holds f + 2 words: past them it
    // stays zero, as the root's last step needs.
    CopyNumber(st, b, v, f);
    if (converged) {
      RootFromInverse(p, scratch);
      return;
    }
  }
  FailRun(st, RunFailure::NotConvergent(ConvergenceCheck::SquareRoot));
}

}  // namespace quillion
