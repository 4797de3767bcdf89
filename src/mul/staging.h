// Staging of operands as base-10^4 coefficients and the release of in-core
// product coefficients back into radix-10^8 words (segment_release.h releases
// the out-of-core ones).
//
// A word w is staged as hi = trunc(w * 1e-4), lo = w - hi * 1e4 in two
// consecutive doubles (hi first). Product coefficient j (from 0) has weight
// 10^(-4 (j + 2)) relative to the result's offset, so result word g >= 2 takes
// its high half from buffer[2g - 3] and its low half from buffer[2g - 2], and
// word 1 takes buffer[0]. A result of length L reads buffer[0 ... 2L + 4].
#pragma once

#include <cstdint>

#include "store/work_store.h"

namespace quillion {

// Loads words from ... from + count - 1 of the number in file into
// dest[0 ... 2 count - 1] as (hi, lo) pairs. from counts from 1.
void LoadCoefficients(WorkStore& st, WorkFile& file, double* dest, std::int32_t from, std::int32_t count);

// Guard-word terms that the transforms leave out, added into the coefficients.
void AddTailCrossTerms(WorkStore& st, WorkFile& x, WorkFile& y, double* buffer, std::int32_t n, std::int32_t M);
void AddHalfProductTailTerms(WorkStore& st, WorkFile& x, WorkFile& y, double* buffer, std::int32_t n,
                             std::int32_t M);
void AddHalfSquareTailTerms(WorkStore& st, WorkFile& x, double* buffer, std::int32_t n, std::int32_t M);

// Writes words 1 ... n + 2 of z from the coefficients.
void ReleaseCarries(WorkStore& st, const double* buffer, WorkFile& z, std::int32_t n);
// Writes a result of length n/2 into words n/2 + 1 ... n + 2 of z; words
// 1 ... n/2 and the words beyond n + 2 keep their values.
void ReleaseCarriesUpperHalf(WorkStore& st, const double* buffer, WorkFile& z, std::int32_t n);

}  // namespace quillion
