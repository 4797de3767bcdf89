// What the keeping product modes leave behind for a later reusing mode: a tag
// of which number, which length and which segments the kept transforms
// belong to. A reusing mode whose tag does not match recomputes instead.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace quillion {

class WorkFile;

// One spectrum left in the transform buffer by an in-core product.
struct KeptSpectrum {
  const WorkFile* number = nullptr;  // the number transformed; nullptr: nothing kept
  std::int32_t length = 0;           // the product length n it was formed for
  std::int64_t offset = 0;            // its first double, counted from the start of the buffer
  std::int32_t doubles = 0;          // its transform length

  bool Holds(const WorkFile* x, std::int32_t n, std::int64_t at, std::int32_t count) const {
    return number == x && length == n && offset == at && doubles == count;
  }
  bool Overlaps(std::int64_t begin, std::int64_t end) const {
    return number != nullptr && offset < end && begin < offset + doubles;
  }
};

// What the in-core products left in the transform buffer for a reusing one.
// The keeping variants record what they leave; every in-core variant forgets
// whatever lies in the areas it writes, and whatever belongs to the number it
// writes its result into. A reusing variant whose entry does not hold its x,
// length and area recomputes the spectrum (with the same result). Writes of
// a number by other operations are not seen: a reuse after such a write
// relies on its caller, as it would without the tag.
struct InCoreKept {
  // x's words 1 ... n, transform length 4n: left by InCoreProduct and
  // InCoreProductReuse in their first area, for InCoreProductReuse.
  KeptSpectrum product;
  // x's words 1 ... n/2, transform length 2n: left by InCoreHalfSquareKeep
  // and InCoreHalfProductReuse in their first area, for
  // InCoreHalfProductReuse.
  KeptSpectrum halfSquare;

  // Whatever lies in the doubles [begin, end) is about to be overwritten.
  void ForgetOverlapping(std::int64_t begin, std::int64_t end) {
    for (KeptSpectrum* k : {&product, &halfSquare}) {
      if (k->Overlaps(begin, end)) *k = KeptSpectrum{};
    }
  }
  // The number is about to change.
  void ForgetNumber(const WorkFile& x) {
    for (KeptSpectrum* k : {&product, &halfSquare}) {
      if (k->number == &x) *k = KeptSpectrum{};
    }
  }
  // Everything: the buffer is used as a whole (out of core) or released.
  void Forget() { *this = InCoreKept{}; }
};

// Transformed segments held by a scratch file: its segments 1 ... count are
// the transforms of the segments 1 ... count (segmentWords words each) of the
// number in source, as that number was when they were stored.
struct KeptSegments {
  const WorkFile* source = nullptr;
  std::int32_t segmentWords = 0;
  std::int32_t count = 0;
};

// The last call of a keeping mode: the number whose transforms it kept and
// its length. A reusing mode takes kept transforms only when it pairs with
// that call (same number, same length); otherwise it recomputes them.
struct KeepingCall {
  const WorkFile* number = nullptr;
  std::int32_t length = 0;

  bool Matches(const WorkFile* x, std::int32_t n) const { return number == x && length == n; }
};

// The last ProductKeepFirst (its x), ProductKeepSecond (its y) and
// HalfSquare (its x), in core and out of core alike. A keeping call whose
// result overwrites the kept number keeps nothing.
struct KeepingCalls {
  KeepingCall keepFirst, keepSecond, halfSquare;
};

struct OutOfCoreKept {
  KeptSegments ix;  // x's segments of the full products
  KeptSegments iy;  // y's segments of the full products, the square's, the head of the half products
  KeepingCalls calls;
};

}  // namespace quillion
