#include "mp/number.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "mp/numeric.h"
#include "platform/contract.h"

namespace quillion {
namespace {

constexpr double kLargestDigit = kRadixReal - 1.0;  // 99999999

// The same for |x| < 2^31, through a 32-bit integer: a conversion that the
// compiler can also do on several slots at once.
inline double TruncateSmall(double x) { return static_cast<double>(static_cast<std::int32_t>(x)); }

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

PassEnd EndOfPass(const WorkStore& st, std::int32_t n) {
  QUILLION_ASSERT(n >= 1 && st.BlockWords() > 0);
  const std::int32_t lastWord = n + 2;
  return {(lastWord - 1) / st.BlockWords() + 1, (lastWord - 1) % st.BlockWords() + 1};
}

// The last slot of block b that a pass uses (slots from 1).
inline std::int32_t LastSlotOf(const WorkStore& st, const PassEnd& end, std::int32_t b) {
  return b == end.lastBlock ? end.lastSlot : st.BlockWords();
}

// The first slot the digit loops take: word 1 is handled by itself.
inline std::int32_t FirstDigitSlotOf(std::int32_t b) { return b == 1 ? 2 : 1; }

// The pass of the operations whose carries run toward the most significant
// end: blocks L down to 1, the block of x read into A and, when y is given,
// that of y into B, A written as the block of z.
//
// Within a block the work is split in two so that the long part has no chain
// from slot to slot. First, for every digit slot on its own, split(a, b)
// forms the word t of that slot as if no carry came in and splits it the
// way the carries are formed everywhere: q = t * 1e-8 truncated, r = t - q R
// (for a subtraction, the word and borrow of s = a - b). It leaves r in A and
// q in B. Then, from the last slot to the first, the carry c from the slot
// below is added: r + c lies in 0 ... 2R - 1 (or -1 ... R for a borrow), so
// one comparison decides whether the slot gives one more unit to the next,
// and the word comes out as it would from (t + c) * 1e-8 truncated, since
// for every t + c that occurs (below 2^26 R) that truncation is the exact
// quotient by R. Word 1 is formed last by wordOne(a, b, carry), unreduced.
//
// A sum of two words passes on a carry of 0 or 1 (SmallCarry; 2 only from a
// last word R, and then the block takes the general loop), a difference a
// borrow of 0 or -1 (Borrow, also with a word R); a multiple passes on any
// carry (Carry). For the first two the chain is shorter (see the chains below).
enum class CarryKind { Carry, SmallCarry, Borrow };

// Whether the count quotients q and the carry coming in are all 0 or 1.
// Two words below R sum to less than 2R; only a last word R (which some
// results carry) gives a sum with quotient 2, whose carry then runs on.
bool CarriesAtMostOne(const std::int32_t* q, std::int32_t count, std::int32_t carry) {
  std::int32_t any = carry;
  for (std::int32_t i = 0; i < count; ++i) any |= q[i];
  return any <= 1;
}

// The two steps of a pass that differ from one operation to the next: split
// forms a slot's word and carry as if no carry came in, wordOne forms word 1.
template <class Split, class WordOne>
struct PassSteps {
  Split split;
  WordOne wordOne;
};

// The chains from slot to slot, last - 1 down to first, over the words r in
// a and the carries of the split in bb: each takes the carry coming into the
// block and returns the one going out of it.

// A borrow is 0 or -1, and r + borrow < 0 only for r = 0 with a borrow in:
// slot i passes a borrow on when its own split left one (-bb[i] = 1) or when
// r = 0 and one came in. The chain from slot to slot is one AND and one OR;
// the word itself is formed beside it.
inline std::int32_t BorrowChain(std::int32_t* a, const std::int32_t* bb, std::int32_t first, std::int32_t last,
                                std::int32_t carry) {
  std::int32_t borrow = -carry;  // 0 or 1
  for (std::int32_t i = last - 1; i >= first; --i) {
    const std::int32_t propagates = a[i] == 0 ? 1 : 0;
    const std::int32_t under = propagates & borrow;
    a[i] = a[i] - borrow + under * kRadix;
    borrow = -bb[i] | under;
  }
  return -borrow;
}

// A carry of 0 or 1: r + carry reaches R only for r = R - 1 with a carry in,
// the same chain of one AND and one OR.
inline std::int32_t SmallCarryChain(std::int32_t* a, const std::int32_t* bb, std::int32_t first, std::int32_t last,
                                    std::int32_t carry) {
  for (std::int32_t i = last - 1; i >= first; --i) {
    const std::int32_t propagates = a[i] == kRadix - 1 ? 1 : 0;
    const std::int32_t over = propagates & carry;
    a[i] = a[i] + carry - over * kRadix;
    carry = bb[i] | over;
  }
  return carry;
}

// Any carry.
inline std::int32_t GeneralCarryChain(std::int32_t* a, const std::int32_t* bb, std::int32_t first, std::int32_t last,
                                      std::int32_t carry) {
  for (std::int32_t i = last - 1; i >= first; --i) {
    const std::int32_t t = a[i] + carry;
    const std::int32_t over = t >= kRadix ? 1 : 0;
    a[i] = t - over * kRadix;
    carry = bb[i] + over;
  }
  return carry;
}

// The numbers of a pass: z := x op y, or z := op x when y is null.
struct PassFiles {
  WorkFile& x;
  WorkFile* y;
  WorkFile& z;
};

template <CarryKind kind, class Split, class WordOne>
void CarryingPass(WorkStore& st, const PassFiles& files, std::int32_t n, PassSteps<Split, WordOne> steps) {
  const PassEnd end = EndOfPass(st, n);
  std::int32_t* a = st.BlockA();
  std::int32_t* bb = st.BlockB();
  std::int32_t carry = 0;  // into the slot being formed; a borrow is -1
  for (std::int32_t b = end.lastBlock; b >= 1; --b) {
    ReadBlock(st, files.x, b, a);
    if (files.y != nullptr) ReadBlock(st, *files.y, b, bb);
    const std::int32_t first = FirstDigitSlotOf(b) - 1;
    const std::int32_t last = LastSlotOf(st, end, b);
    for (std::int32_t i = first; i < last; ++i) steps.split(a[i], bb[i]);
    if constexpr (kind == CarryKind::Borrow) {
      carry = BorrowChain(a, bb, first, last, carry);
    } else if (kind == CarryKind::SmallCarry && CarriesAtMostOne(bb + first, last - first, carry)) {
      carry = SmallCarryChain(a, bb, first, last, carry);
    } else {
      carry = GeneralCarryChain(a, bb, first, last, carry);
    }
    if (b == 1) a[0] = steps.wordOne(a[0], bb[0], carry);
    WriteBlock(st, files.z, b, a);
  }
}

}  // namespace

void ClearNumber(WorkStore& st, WorkFile& x, std::int32_t n) {
  const PassEnd end = EndOfPass(st, n);
  std::int32_t* a = st.BlockA();
  std::fill_n(a, st.BlockWords(), 0);
  for (std::int32_t b = 1; b <= end.lastBlock; ++b) WriteBlock(st, x, b, a);
}

void ClearNumberFrom(WorkStore& st, WorkFile& x, std::int32_t from, std::int32_t n) {
  const PassEnd end = EndOfPass(st, n);
  const std::int32_t first = (from - 1) / st.BlockWords() + 1;
  const std::int32_t slot = (from - 1) % st.BlockWords() + 1;
  std::int32_t* a = st.BlockA();
  ReadBlock(st, x, first, a);
  std::fill(a + (slot - 1), a + st.BlockWords(), 0);
  WriteBlock(st, x, first, a);
  std::fill_n(a, st.BlockWords(), 0);
  for (std::int32_t b = first + 1; b <= end.lastBlock; ++b) WriteBlock(st, x, b, a);
}

void CopyNumber(WorkStore& st, WorkFile& src, WorkFile& dst, std::int32_t n) {
  const PassEnd end = EndOfPass(st, n);
  std::int32_t* a = st.BlockA();
  std::int32_t* other = st.BlockB();
  for (std::int32_t b = 1; b <= end.lastBlock; ++b) {
    ReadBlock(st, src, b, a);
    if (b == end.lastBlock && end.lastSlot < st.BlockWords()) {
      // Beyond the number's last word dst keeps what it had.
      ReadBlock(st, dst, b, other);
      std::copy(other + end.lastSlot, other + st.BlockWords(), a + end.lastSlot);
    }
    WriteBlock(st, dst, b, a);
  }
}

void AddNumbers(WorkStore& st, WorkFile& x, WorkFile& y, WorkFile& z, std::int32_t n) {
  CarryingPass<CarryKind::SmallCarry>(
      st, {x, &y, z}, n,
      PassSteps{[](std::int32_t& a, std::int32_t& b) {
        const double t = static_cast<double>(a) + static_cast<double>(b);
        const double q = TruncateSmall(t * kInverseRadix);
        a = static_cast<std::int32_t>(t - q * kRadixReal);
        b = static_cast<std::int32_t>(q);
      },
      [](std::int32_t a, std::int32_t b, std::int32_t carry) {
        return ToWord(static_cast<double>(a) + static_cast<double>(b) + static_cast<double>(carry));
      }});
}

void SubtractNumbers(WorkStore& st, WorkFile& x, WorkFile& y, WorkFile& z, std::int32_t n) {
  CarryingPass<CarryKind::Borrow>(
      st, {x, &y, z}, n,
      PassSteps{[](std::int32_t& a, std::int32_t& b) {
        const double s = static_cast<double>(a) - static_cast<double>(b);
        // 1 when s < 0, 0 when s >= 0, for every s >= -R.
        const double borrow = TruncateSmall((kLargestDigit - s) * kInverseRadix);
        a = static_cast<std::int32_t>(borrow * kRadixReal + s);
        b = -static_cast<std::int32_t>(borrow);
      },
      [](std::int32_t a, std::int32_t b, std::int32_t carry) {
        return ToWord(static_cast<double>(a) - static_cast<double>(b) + static_cast<double>(carry));
      }});
}

void MultiplyBySmall(WorkStore& st, WorkFile& x, std::int32_t k, WorkFile& z, std::int32_t n) {
  // Exact while every word times k plus the carry stays below 2^53, and the
  // carries below R: for words up to R, k <= 2^26.
  const double f = static_cast<double>(k);
  CarryingPass<CarryKind::Carry>(
      st, {x, nullptr, z}, n,
      PassSteps{[f](std::int32_t& a, std::int32_t& b) {
        const double h = static_cast<double>(a) * f;
        const double q = TruncateSmall(h * kInverseRadix);
        a = static_cast<std::int32_t>(h - q * kRadixReal);
        b = static_cast<std::int32_t>(q);
      },
      [f](std::int32_t a, std::int32_t, std::int32_t carry) {
        return ToWord(static_cast<double>(a) * f + static_cast<double>(carry));
      }});
}

void SubtractFromInteger(WorkStore& st, std::int32_t k, WorkFile& x, WorkFile& z, std::int32_t n) {
  // k - x digit by digit as the complement: k R - w1 - 1, then R - 1 - w for
  // the middle words and R - w for the last word. No carries are needed.
  const PassEnd end = EndOfPass(st, n);
  std::int32_t* a = st.BlockA();
  for (std::int32_t b = 1; b <= end.lastBlock; ++b) {
    ReadBlock(st, x, b, a);
    std::int32_t last = LastSlotOf(st, end, b);
    if (b == 1) {
      a[0] = static_cast<std::int32_t>(static_cast<std::int64_t>(k) * kRadix - a[0] - 1);
    }
    if (b == end.lastBlock) {
      a[last - 1] = kRadix - a[last - 1];
      --last;
    }
    for (std::int32_t i = FirstDigitSlotOf(b) - 1; i < last; ++i) a[i] = (kRadix - 1) - a[i];
    WriteBlock(st, z, b, a);
  }
}

void HalveNumber(WorkStore& st, WorkFile& x, std::int32_t n) {
  // Each slot halves h = r R + w, where r is the remainder left by the slot
  // before it. Since R is even, that remainder is the parity of the word
  // before, whatever came into it, so every slot can be formed on its own:
  // the loop walks the block backwards to see each word before it is halved.
  const PassEnd end = EndOfPass(st, n);
  std::int32_t* a = st.BlockA();
  double remainder = 0.0;  // from the last slot of the previous block
  for (std::int32_t b = 1; b <= end.lastBlock; ++b) {
    ReadBlock(st, x, b, a);
    const std::int32_t last = LastSlotOf(st, end, b);
    const double lastWord = static_cast<double>(a[last - 1]);
    const double handedOn = lastWord - 2.0 * TruncateSmall(lastWord * 0.5);
    for (std::int32_t i = last - 1; i >= 1; --i) {
      const double before = static_cast<double>(a[i - 1]);
      const double r = before - 2.0 * TruncateSmall(before * 0.5);
      const double h = r * kRadixReal + static_cast<double>(a[i]);
      a[i] = static_cast<std::int32_t>(TruncateSmall(h * 0.5));
    }
    const double h = remainder * kRadixReal + static_cast<double>(a[0]);
    a[0] = ToWord(Truncate(h * 0.5));
    remainder = handedOn;
    WriteBlock(st, x, b, a);
  }
  // The last remainder is dropped: the result is rounded toward zero.
}

void MultiplyByPowerOfTwo(WorkStore& st, WorkFile& x, std::int32_t e, std::int32_t n) {
  // The largest shift for which a word below R times 2^bits, plus a carry,
  // stays an exact integer in a double: 52 - floor(log2 R) = 26.
  std::int32_t bits = 52 - static_cast<std::int32_t>(std::floor(Log10Real(kRadixReal) / Log10Real(2.0)));
  if (bits > 30) bits = 30;
  if (e <= 0) return;
  if (e >= bits) {
    const std::int32_t factor = IntegerPower(2, bits);
    for (std::int32_t pass = e / bits; pass > 0; --pass) MultiplyBySmall(st, x, factor, x, n);
  }
  if (e % bits != 0) MultiplyBySmall(st, x, IntegerPower(2, e % bits), x, n);
}

std::int32_t CountAgreeingWords(WorkStore& st, WorkFile& x, WorkFile& y, std::int32_t n, std::int32_t from) {
  const PassEnd end = EndOfPass(st, n);
  // The blocks before the one holding word from + 1 are known to agree.
  const std::int32_t start = from / st.BlockWords() + 1;
  if (start > end.lastBlock) return n + 2;
  const std::int32_t* a = st.BlockA();
  const std::int32_t* bb = st.BlockB();
  for (std::int32_t b = start; b <= end.lastBlock; ++b) {
    ReadBlock(st, x, b, st.BlockA());
    ReadBlock(st, y, b, st.BlockB());
    const std::int32_t last = LastSlotOf(st, end, b);
    // Whole equal blocks, the usual case, go through the library's wide compare.
    if (std::memcmp(a, bb, static_cast<std::size_t>(last) * sizeof(std::int32_t)) == 0) continue;
    const std::int32_t* differs = std::mismatch(a, a + last, bb).first;
    if (differs != a + last) {
      return (b - 1) * st.BlockWords() + static_cast<std::int32_t>(differs - a);
    }
  }
  return n + 2;
}

std::int32_t CountLeadingZeroWords(WorkStore& st, WorkFile& x, std::int32_t n, std::int32_t from) {
  const PassEnd end = EndOfPass(st, n);
  const std::int32_t* a = st.BlockA();
  for (std::int32_t b = from / st.BlockWords() + 1; b <= end.lastBlock; ++b) {
    ReadBlock(st, x, b, st.BlockA());
    const std::int32_t last = LastSlotOf(st, end, b);
    const std::int32_t* nonzero = std::find_if(a, a + last, [](std::int32_t word) { return word != 0; });
    if (nonzero != a + last) return (b - 1) * st.BlockWords() + static_cast<std::int32_t>(nonzero - a);
  }
  return n + 2;
}

Comparison CompareNumbers(WorkStore& st, WorkFile& x, WorkFile& y, std::int32_t n) {
  const std::int32_t agreed = CountAgreeingWords(st, x, y, n, 0);
  if (agreed >= n + 2) return {0, agreed};
  // The first word that differs decides; both blocks that hold it are read
  // again, which a pass that stopped there has only just done.
  const std::int32_t block = agreed / st.BlockWords() + 1;
  const std::int32_t slot = agreed % st.BlockWords();
  ReadBlock(st, x, block, st.BlockA());
  ReadBlock(st, y, block, st.BlockB());
  return {st.BlockA()[slot] < st.BlockB()[slot] ? -1 : 1, agreed};
}

double NumberToDouble(WorkStore& st, WorkFile& x) {
  const std::int32_t* a = st.BlockA();
  ReadBlock(st, x, 1, st.BlockA());
  return (static_cast<double>(a[1]) * kInverseRadix + static_cast<double>(a[0])) * kInverseRadix;
}

void NumberFromDouble(WorkStore& st, double d, WorkFile& x) {
  std::int32_t* a = st.BlockA();
  ReadBlock(st, x, 1, a);
  const double p = d * kRadixReal;
  a[0] = ToWord(TruncateReal(p));
  a[1] = ToWord(TruncateReal((p - static_cast<double>(a[0])) * kRadixReal));
  WriteBlock(st, x, 1, a);
}

}  // namespace quillion
