#include "calc/newton.h"

#include <cmath>

#include "mp/number.h"
#include "mp/numeric.h"
#include "mul/multiply.h"

namespace quillion {
namespace {

constexpr std::int32_t kOne = 100000000;  // 1.0 as word 1

// Turns the product c (close to 1) into |c - 1| in place, at length f.
// Returns true when c was below 1, so that the correction is to be added.
bool FormResidual(AppState& st, WorkFile& c, std::int32_t f) {
  std::int32_t* A = st.blockBufferA.data();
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
void ApplyCorrection(AppState& st, WorkFile& v, WorkFile& b, std::int32_t f, bool add) {
  if (add) {
    AddNumbers(st, v, b, b, f);
  } else {
    SubtractNumbers(st, v, b, b, f);
  }
}

// Counts how far the new iterate b agrees with the previous one in v.
bool Converged(AppState& st, WorkFile& b, WorkFile& v, std::int32_t f, std::int32_t N) {
  st.newtonAgreedWords = CountAgreeingWords(st, b, v, f, st.newtonAgreedWords);
  return st.newtonAgreedWords >= N / 2 + 1;
}

// An iteration that became exact converges before the full length; the words
// of b past its working length still hold older contents, which the result
// must not carry.
void ClearPastWorkingLength(AppState& st, WorkFile& b, std::int32_t f, std::int32_t N) {
  if (f < N) ClearNumberFrom(st, b, f + 3, N);
}

}  // namespace

void Reciprocal(AppState& st, WorkFile& t, WorkFile& b, WorkFile& v, std::int32_t N, std::int32_t size) {
  ClearNumber(st, v, N);
  const double d = 1.0 / NumberToDouble(st, t);
  NumberFromDouble(st, d, v);

  st.newtonAgreedWords = 0;
  st.newtonFirstPass = 1;
  std::int32_t f = 2;
  for (std::int32_t j = 1; j <= size - 3; ++j, f *= 2) {
    Multiply(st, t, v, b, f, ProductKeepSecond);                 // b = t v
    const bool below = FormResidual(st, b, f);                   // b = |1 - t v|
    Multiply(st, v, b, b, f, HalfProductReuseKept);              // b = v |1 - t v|
    ApplyCorrection(st, v, b, f, below);                         // b = v + v (1 - t v)
    if (Converged(st, b, v, f, N)) {
      ClearPastWorkingLength(st, b, f, N);
      return;
    }
    CopyNumber(st, b, v, f);
  }
  FailRun(st, "NOT CONVERGENT IN INV");
}

void InverseSqrtOfTwo(AppState& st, WorkFile& b, WorkFile& v, std::int32_t N, std::int32_t size) {
  ClearNumber(st, v, N);
  const double d = 1.0 / std::sqrt(2.0);
  NumberFromDouble(st, d, v);

  st.newtonAgreedWords = 0;
  std::int32_t f = 2;
  for (std::int32_t j = 1; j <= size - 3; ++j, f *= 2) {
    Multiply(st, v, v, b, f, HalfSquare);                        // b = v^2
    MultiplyBySmall(st, b, 2, b, f);                             // b = 2 v^2
    const bool below = FormResidual(st, b, f);                   // b = |1 - 2 v^2|
    Multiply(st, v, b, b, f, HalfProductAfterHalfSquare);        // b = v |1 - 2 v^2|
    HalveNumber(st, b, f);
    ApplyCorrection(st, v, b, f, below);                         // b = v + v (1 - 2 v^2) / 2
    if (Converged(st, b, v, f, N)) {
      ClearPastWorkingLength(st, b, f, N);
      return;
    }
    CopyNumber(st, b, v, f);
  }
  FailRun(st, "NOT CONVERGENT IN SQR05");
}

void SquareRoot(AppState& st, WorkFile& w, WorkFile& b, WorkFile& v, std::int32_t N, std::int32_t size,
                std::int32_t loopIndex, std::int32_t agreedWords) {
  std::int32_t j0 = 1;
  std::int32_t f = 2;
  if (loopIndex <= 3) {
    ClearNumber(st, v, N);
    const double x = NumberToDouble(st, w);
    NumberFromDouble(st, 1.0 / std::sqrt(x), v);
  } else {
    // Resume from the inverse root of the previous loop at the smallest power
    // of two above the words on which the means already agree.
    std::int32_t h = agreedWords - 1;
    if (h <= 1) h = 1;
    j0 = FloorLog2(h) + 1;
    f = IntegerPower(2, j0);
    if (j0 <= size - 3) ClearNumberFrom(st, v, f / 2 + 3, N);
  }

  st.newtonAgreedWords = 0;
  st.newtonFirstPass = 1;
  for (std::int32_t j = j0; j <= size - 3; ++j, f *= 2) {
    Multiply(st, v, v, b, f, HalfSquare);                        // b = v^2
    Multiply(st, w, b, b, f, ProductKeepFirst);                  // b = w v^2
    const bool below = FormResidual(st, b, f);                   // b = |1 - w v^2|
    Multiply(st, v, b, b, f, HalfProduct);                       // b = v |1 - w v^2|
    HalveNumber(st, b, f);
    ApplyCorrection(st, v, b, f, below);                         // b = v + v (1 - w v^2) / 2
    if (Converged(st, b, v, f, N)) {
      ClearPastWorkingLength(st, b, f, N);
      if (loopIndex >= 3) CopyNumber(st, b, v, N / 4);
      Multiply(st, w, b, b, N, ProductReuseFirst);               // b = w / sqrt(w)
      return;
    }
    CopyNumber(st, b, v, f);
  }
  FailRun(st, "NOT CONVERGENT IN SQR");
}

}  // namespace quillion
