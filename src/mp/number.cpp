#include "mp/number.h"

#include <algorithm>
#include <cmath>

#include "mp/numeric.h"

namespace quillion {
namespace {

constexpr double kRadix = 1.0e8;
constexpr double kInverseRadix = 1.0e-8;
constexpr double kLargestDigit = kRadix - 1.0;  // 99999999
constexpr std::int32_t kRadixWord = 100000000;

// x truncated toward zero. Every value truncated in the digit loops is an
// integer-valued quantity (or such a quantity times 1e-8) of magnitude below
// 2^53, where the conversion to a 64-bit integer truncates exactly as
// TruncateReal does, but in one instruction instead of a library call.
inline double Truncate(double x) { return static_cast<double>(static_cast<std::int64_t>(x)); }

// A double holding an integer that fits a word, as the word.
inline std::int32_t ToWord(double x) {
  return static_cast<std::int32_t>(static_cast<std::int64_t>(x));
}

// Where a pass of length n ends: word n + 2 lies at slot lastSlot of block
// lastBlock. A pass covers blocks 1 ... lastBlock, all slots of every block
// but the last, and slots 1 ... lastSlot of the last.
struct PassEnd {
  std::int32_t lastBlock;
  std::int32_t lastSlot;
};

PassEnd EndOfPass(const AppState& st, std::int32_t n) {
  const std::int32_t lastWord = n + 2;
  return {(lastWord - 1) / st.blockWords + 1, (lastWord - 1) % st.blockWords + 1};
}

// The last slot of block b that a pass uses (slots from 1).
inline std::int32_t LastSlotOf(const AppState& st, const PassEnd& end, std::int32_t b) {
  return b == end.lastBlock ? end.lastSlot : st.blockWords;
}

// The first slot the digit loops take: word 1 is handled by itself.
inline std::int32_t FirstDigitSlotOf(std::int32_t b) { return b == 1 ? 2 : 1; }

// The pass of the operations whose carries run toward the most significant
// end: blocks L down to 1, each from its last slot down to its first digit
// slot. The block of x is read into A and, when y is given, that of y into B;
// digit(a, b) gives the new word of every slot but word 1, wordOne(a, b) that
// of word 1; A is written as the block of z. The steps keep their carry
// between calls, so it passes from block to block.
template <class DigitStep, class WordOneStep>
void CarryingPass(AppState& st, WorkFile& x, WorkFile* y, WorkFile& z, std::int32_t n, DigitStep digit,
                  WordOneStep wordOne) {
  const PassEnd end = EndOfPass(st, n);
  std::int32_t* a = st.blockBufferA.data();
  std::int32_t* bb = st.blockBufferB.data();
  for (std::int32_t b = end.lastBlock; b >= 1; --b) {
    ReadBlock(st, x, b, a);
    if (y != nullptr) ReadBlock(st, *y, b, bb);
    const std::int32_t first = FirstDigitSlotOf(b) - 1;
    for (std::int32_t i = LastSlotOf(st, end, b) - 1; i >= first; --i) a[i] = digit(a[i], bb[i]);
    if (b == 1) a[0] = wordOne(a[0], bb[0]);
    WriteBlock(st, z, b, a);
  }
}

}  // namespace

void ClearNumber(AppState& st, WorkFile& x, std::int32_t n) {
  const PassEnd end = EndOfPass(st, n);
  std::int32_t* a = st.blockBufferA.data();
  std::fill_n(a, st.blockWords, 0);
  for (std::int32_t b = 1; b <= end.lastBlock; ++b) WriteBlock(st, x, b, a);
}

void ClearNumberFrom(AppState& st, WorkFile& x, std::int32_t from, std::int32_t n) {
  const PassEnd end = EndOfPass(st, n);
  const std::int32_t first = (from - 1) / st.blockWords + 1;
  const std::int32_t slot = (from - 1) % st.blockWords + 1;
  std::int32_t* a = st.blockBufferA.data();
  ReadBlock(st, x, first, a);
  std::fill(a + (slot - 1), a + st.blockWords, 0);
  WriteBlock(st, x, first, a);
  std::fill_n(a, st.blockWords, 0);
  for (std::int32_t b = first + 1; b <= end.lastBlock; ++b) WriteBlock(st, x, b, a);
}

void CopyNumber(AppState& st, WorkFile& src, WorkFile& dst, std::int32_t n) {
  const PassEnd end = EndOfPass(st, n);
  std::int32_t* a = st.blockBufferA.data();
  std::int32_t* other = st.blockBufferB.data();
  for (std::int32_t b = 1; b <= end.lastBlock; ++b) {
    ReadBlock(st, src, b, a);
    if (b == end.lastBlock && end.lastSlot < st.blockWords) {
      // Beyond the number's last word dst keeps what it had.
      ReadBlock(st, dst, b, other);
      std::copy(other + end.lastSlot, other + st.blockWords, a + end.lastSlot);
    }
    WriteBlock(st, dst, b, a);
  }
}

void AddNumbers(AppState& st, WorkFile& x, WorkFile& y, WorkFile& z, std::int32_t n) {
  double carry = 0.0;
  CarryingPass(
      st, x, &y, z, n,
      [&carry](std::int32_t a, std::int32_t b) {
        const double t = (static_cast<double>(a) + static_cast<double>(b)) + carry;
        carry = Truncate(t * kInverseRadix);
        return ToWord(t - carry * kRadix);
      },
      [&carry](std::int32_t a, std::int32_t b) {
        return ToWord(static_cast<double>(a) + static_cast<double>(b) + carry);
      });
}

void SubtractNumbers(AppState& st, WorkFile& x, WorkFile& y, WorkFile& z, std::int32_t n) {
  double borrow = 0.0;
  CarryingPass(
      st, x, &y, z, n,
      [&borrow](std::int32_t a, std::int32_t b) {
        const double s = static_cast<double>(a) - static_cast<double>(b) - borrow;
        // 1 when s < 0, 0 when s >= 0, for every s >= -R.
        borrow = Truncate((kLargestDigit - s) * kInverseRadix);
        return ToWord(borrow * kRadix + s);
      },
      [&borrow](std::int32_t a, std::int32_t b) {
        return ToWord(static_cast<double>(a) - static_cast<double>(b) - borrow);
      });
}

void MultiplyBySmall(AppState& st, WorkFile& x, std::int32_t k, WorkFile& z, std::int32_t n) {
  // Exact while every h stays below 2^53: for words up to R, k <= 2^26.
  const double f = static_cast<double>(k);
  double carry = 0.0;
  CarryingPass(
      st, x, nullptr, z, n,
      [f, &carry](std::int32_t a, std::int32_t) {
        const double h = static_cast<double>(a) * f + carry;
        carry = Truncate(h * kInverseRadix);
        return ToWord(h - carry * kRadix);
      },
      [f, &carry](std::int32_t a, std::int32_t) { return ToWord(static_cast<double>(a) * f + carry); });
}

void SubtractFromInteger(AppState& st, std::int32_t k, WorkFile& x, WorkFile& z, std::int32_t n) {
  // k - x digit by digit as the complement: k R - w1 - 1, then R - 1 - w for
  // the middle words and R - w for the last word. No carries are needed.
  const PassEnd end = EndOfPass(st, n);
  std::int32_t* a = st.blockBufferA.data();
  for (std::int32_t b = 1; b <= end.lastBlock; ++b) {
    ReadBlock(st, x, b, a);
    std::int32_t last = LastSlotOf(st, end, b);
    if (b == 1) {
      a[0] = static_cast<std::int32_t>(static_cast<std::int64_t>(k) * kRadixWord - a[0] - 1);
    }
    if (b == end.lastBlock) {
      a[last - 1] = kRadixWord - a[last - 1];
      --last;
    }
    for (std::int32_t i = FirstDigitSlotOf(b) - 1; i < last; ++i) a[i] = (kRadixWord - 1) - a[i];
    WriteBlock(st, z, b, a);
  }
}

void HalveNumber(AppState& st, WorkFile& x, std::int32_t n) {
  const PassEnd end = EndOfPass(st, n);
  std::int32_t* a = st.blockBufferA.data();
  double remainder = 0.0;
  for (std::int32_t b = 1; b <= end.lastBlock; ++b) {
    ReadBlock(st, x, b, a);
    const std::int32_t last = LastSlotOf(st, end, b);
    for (std::int32_t i = 0; i < last; ++i) {
      const double h = remainder * kRadix + static_cast<double>(a[i]);
      const double q = Truncate(h * 0.5);
      remainder = h - q * 2.0;
      a[i] = ToWord(q);
    }
    WriteBlock(st, x, b, a);
  }
  // The last remainder is dropped: the result is rounded toward zero.
}

void MultiplyByPowerOfTwo(AppState& st, WorkFile& x, std::int32_t e, std::int32_t n) {
  // The largest shift for which a word below R times 2^bits, plus a carry,
  // stays an exact integer in a double: 52 - floor(log2 R) = 26.
  std::int32_t bits = 52 - static_cast<std::int32_t>(std::floor(Log10Real(1.0e8) / Log10Real(2.0)));
  if (bits > 30) bits = 30;
  if (e <= 0) return;
  if (e >= bits) {
    const std::int32_t factor = IntegerPower(2, bits);
    for (std::int32_t pass = e / bits; pass > 0; --pass) MultiplyBySmall(st, x, factor, x, n);
  }
  if (e % bits != 0) MultiplyBySmall(st, x, IntegerPower(2, e % bits), x, n);
}

std::int32_t CountAgreeingWords(AppState& st, WorkFile& x, WorkFile& y, std::int32_t n, std::int32_t from) {
  const PassEnd end = EndOfPass(st, n);
  // The blocks before the one holding word from + 1 are known to agree.
  const std::int32_t start = from / st.blockWords + 1;
  if (start > end.lastBlock) return n + 2;
  const std::int32_t* a = st.blockBufferA.data();
  const std::int32_t* bb = st.blockBufferB.data();
  for (std::int32_t b = start; b <= end.lastBlock; ++b) {
    ReadBlock(st, x, b, st.blockBufferA.data());
    ReadBlock(st, y, b, st.blockBufferB.data());
    const std::int32_t last = LastSlotOf(st, end, b);
    const std::int32_t* differs = std::mismatch(a, a + last, bb).first;
    if (differs != a + last) {
      return (b - 1) * st.blockWords + static_cast<std::int32_t>(differs - a);
    }
  }
  return n + 2;
}

double NumberToDouble(AppState& st, WorkFile& x) {
  const std::int32_t* a = st.blockBufferA.data();
  ReadBlock(st, x, 1, st.blockBufferA.data());
  return (static_cast<double>(a[1]) * kInverseRadix + static_cast<double>(a[0])) * kInverseRadix;
}

void NumberFromDouble(AppState& st, double d, WorkFile& x) {
  std::int32_t* a = st.blockBufferA.data();
  ReadBlock(st, x, 1, a);
  const double p = d * kRadix;
  a[0] = ToWord(TruncateReal(p));
  a[1] = ToWord(TruncateReal((p - static_cast<double>(a[0])) * kRadix));
  WriteBlock(st, x, 1, a);
}

}  // namespace quillion
