// Pointwise products of packed spectra (element 0 and element 1 real, then
// (re, im) pairs), in memory and streamed from the scratch files, and the
// rounding check that every product passes through.
#pragma once

#include <cstdint>

#include "mul/product_engine.h"

namespace quillion {

// How a pointwise product combines two spectra: X Y, or X X for a square,
// times 2 when doubled, stored into Z or added to it.
struct PointwiseForm {
  bool square = false;
  bool doubled = false;
  bool add = false;
};

// count elements of X and Y into Z. With realHead, elements 0 and 1 are the
// two real terms (zero frequency and the middle one) and complex pairs
// follow; without, every element belongs to a pair. Every pair goes through
// the widest vector kernel of the processor: the same operations on every
// pair, so the same bits whichever kernel runs. Z may be X or Y.
void CombineSpectra(PointwiseForm form, const double* X, const double* Y, double* Z, std::int32_t count,
                    bool realHead);

// In memory, each a whole packed spectrum; Z may be X or Y.
void SpectrumProduct(const double* X, const double* Y, double* Z, std::int32_t count);
void SpectrumSquare(const double* X, double* Z, std::int32_t count);
void SpectrumDoubleProduct(const double* X, const double* Y, double* Z, std::int32_t count);
void SpectrumProductAdd(const double* X, const double* Y, double* Z, std::int32_t count);
void SpectrumSquareAdd(const double* X, double* Z, std::int32_t count);
void SpectrumDoubleProductAdd(const double* X, const double* Y, double* Z, std::int32_t count);

// Rounds area[0 ... count - 1] to integers, halves away from zero. A value
// within about 1e-6 of a half-integer ends the run with "NOT EXACT IN ROUND".
// With injectFault (a test's, see ProductEngine::ArmRoundingFault) one
// coefficient is first put half-way between two integers, so that the check
// must fail.
void RoundCoefficients(WorkStore& st, double* area, std::int32_t count, bool injectFault = false);

// The rounding of a result area whose inverse transform already rounded
// every coefficient it could and left the others as they were
// (InverseTransformOfProductRounded): when it rounded all, and no test fault
// is armed, nothing is left to do; otherwise RoundCoefficients goes over the
// area, which leaves the rounded ones as they are and stops at the first
// inexact one as it always does.
void CompleteRounding(ProductEngine& engine, double* area, std::int32_t count, bool allRounded);

}  // namespace quillion
