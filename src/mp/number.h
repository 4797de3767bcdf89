// Numbers on disk and their elementwise operations.
//
// A number of length n is n + 2 signed 32-bit words of radix R = 10^8, most
// significant first, value = sum word_k * R^-k. Word 1 is never reduced: it
// holds the integer part times R plus the first eight decimals. Words 2 ... n+1
// are in 0 ... R - 1; the last word may be exactly R (SubtractFromInteger makes
// such a word). Word k lies at byte offset 4 (k - 1) of its work file. A pass of
// length n covers blocks 1 ... n / blockWords + 1.
//
// Carries, borrows and remainders are formed in double precision by
// multiplying with 1e-8 and truncating; every value involved is an integer
// below 2^53, so this is exact. A result may be the same file as an operand.
#pragma once

#include <cstdint>

#include "store/work_store.h"

namespace quillion {

void ClearNumber(WorkStore& st, WorkFile& x, std::int32_t n);
void ClearNumberFrom(WorkStore& st, WorkFile& x, std::int32_t from, std::int32_t n);
void CopyNumber(WorkStore& st, WorkFile& src, WorkFile& dst, std::int32_t n);
void AddNumbers(WorkStore& st, WorkFile& x, WorkFile& y, WorkFile& z, std::int32_t n);
void SubtractNumbers(WorkStore& st, WorkFile& x, WorkFile& y, WorkFile& z, std::int32_t n);
void SubtractFromInteger(WorkStore& st, std::int32_t k, WorkFile& x, WorkFile& z, std::int32_t n);
void MultiplyBySmall(WorkStore& st, WorkFile& x, std::int32_t k, WorkFile& z, std::int32_t n);
void HalveNumber(WorkStore& st, WorkFile& x, std::int32_t n);
void MultiplyByPowerOfTwo(WorkStore& st, WorkFile& x, std::int32_t e, std::int32_t n);
std::int32_t CountAgreeingWords(WorkStore& st, WorkFile& x, WorkFile& y, std::int32_t n, std::int32_t from);

// Leading words of x (of words 1 ... n + 2) that are zero; the words before
// word from + 1 are known to be zero, as for CountAgreeingWords.
std::int32_t CountLeadingZeroWords(WorkStore& st, WorkFile& x, std::int32_t n, std::int32_t from);

// x against y over words 1 ... n + 2, for numbers whose words 2 ... n + 2 are
// reduced: order is -1, 0 or 1 as x is below, equal to or above y, and
// agreed the leading words on which they agree.
struct Comparison {
  std::int32_t order;
  std::int32_t agreed;
};
Comparison CompareNumbers(WorkStore& st, WorkFile& x, WorkFile& y, std::int32_t n);
double NumberToDouble(WorkStore& st, WorkFile& x);
void NumberFromDouble(WorkStore& st, double d, WorkFile& x);

}  // namespace quillion
