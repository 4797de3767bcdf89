// The plan of one product, apart from its execution. PlanProduct is a pure
// function of the operation, the lengths, the buffer and what earlier products
// left for reuse. The plan it returns is in core or out of core, and each kind
// has its own executor (in_core.h, out_of_core.h); Multiply (multiply.h) runs
// the one the plan holds.
//
// Bands. The length n against the buffer's b doubles picks the band:
// A n < b/4, B n < b/2, C n < b, D n >= b. In band A both full transforms of
// a product fit in the buffer; there the full products of two operands use
// the start S and the middle M, and the other products and squares only M
// and the last quarter Q, so that x's spectrum left at S by a
// ProductKeepFirst survives until its ProductReuseFirst. A half square keeps
// its head spectrum at the end of the buffer and writes the square at S; the
// half product that follows it (HalfProductAfterHalfSquare) takes the head
// from there, also across a full product of up to b/16 words (the square
// root's keeping product), which stays clear of the end.
// Full products of two operands run in core only in band A, half products in
// bands A and B, squares in A and B, half squares in A, B and C; everything
// else runs out of core, in segments of b/4 words.
//
// Reuse. Out of core, a reusing mode takes kept segments only from the keeping
// call it pairs with (same number, same length), and then only those that the
// scratch file's tag and length vouch for; otherwise it runs as the
// corresponding plain mode, which gives the same words. So the square root's
// final ProductReuseFirst after a convergence at half the length runs as a
// plain Product. In core, the kept spectrum's own tag makes the same decision.
#pragma once

#include <cstdint>
#include <variant>

#include "mul/kept_transforms.h"

namespace quillion {

enum class ProductMode : std::int32_t {
  Product,
  HalfProduct,
  Square,
  HalfSquare,
  ProductKeepFirst,
  ProductKeepSecond,
  ProductReuseFirst,
  HalfProductReuseKept,
  HalfProductAfterHalfSquare,
};

enum class Band { A, B, C, D };

constexpr Band BandOf(std::int32_t n, std::int32_t b) {
  return n < b / 4 ? Band::A : n < b / 2 ? Band::B : n < b ? Band::C : Band::D;
}

// The smallest transformLength with which the out-of-core products can cut
// numbers into segments that start on block boundaries.
constexpr std::int64_t MinimumTransformLength(std::int32_t blockWords) {
  return 4 * static_cast<std::int64_t>(blockWords);
}

// Products that run with both transforms in the buffer, and where they lie.
enum class InCoreVariant {
  Product,           // x at first, y at second, the product at second; keeps x's spectrum
  ProductReuse,      // the same with x's kept spectrum at first taken as it is
  HalfProduct,       // x's head at first, y's tail at second, the product at first
  HalfProductReuse,  // x's head kept at first by a half square, y's tail at second, the product at second
  Square,            // x and the product at first
  HalfSquare,        // x's head and the product at first
  HalfSquareKeep,    // x's head at first (kept), the product at second
};

struct InCorePlan {
  InCoreVariant variant = InCoreVariant::Product;
  // Where the two areas start, in doubles from the start of the buffer.
  std::int64_t first = 0;
  std::int64_t second = 0;
};

// Products that run in segments through the scratch files.
enum class OutOfCoreVariant {
  Product,
  HalfProduct,
  Square,
  HalfSquare,
  BufferTooSmall,  // the buffer cannot hold segments that start on block boundaries
};

struct OutOfCorePlan {
  OutOfCoreVariant variant = OutOfCoreVariant::Product;
  // Words per segment and the segments of each operand (of the head, for a
  // half product; of the head and one segment more, for a half square).
  std::int32_t segmentWords = 0;
  std::int32_t segments = 0;
  // The first segment to transform (the earlier ones are taken from the
  // scratch file): x's for a full product, the head's for a half product,
  // x's for a half square. Full products transform y's segments
  // yFrom ... yLast and multiply only y's segments 1 ... yLast.
  std::int32_t xFrom = 1;
  std::int32_t yFrom = 1;
  std::int32_t yLast = 0;
};

// What the Newton iterations know and the out-of-core reuse rules need.
struct ProductHints {
  // Leading words on which the means a and b agree (the driver's count).
  std::int32_t meansAgreedWords = 0;
  // Leading words on which the last two Newton iterates agree.
  std::int32_t iterateAgreedWords = 0;
  // The first keeping product of a square root or reciprocal that runs out of
  // core has not run yet.
  bool firstPass = false;
};

// What earlier products left: the engine's tags and the bytes this run has
// written to its scratch files.
struct ReuseState {
  InCoreKept inCore;
  OutOfCoreKept outOfCore;
  std::int64_t scratchXBytes = 0;  // ix.dat
  std::int64_t scratchYBytes = 0;  // iy.dat
};

// The operands by identity: a number is its work file.
struct OperandFiles {
  const WorkFile* x;
  const WorkFile* y;
  const WorkFile* z;
};

// One product as its caller asks for it: z := x * y at length n (a power of
// two) as mode says.
struct ProductRequest {
  ProductMode mode;
  std::int32_t n;
  OperandFiles operands;
  ProductHints hints;
};

// The transform buffer's length in doubles and the store's block length in
// words.
struct BufferShape {
  std::int32_t transformLength;
  std::int32_t blockWords;
};

struct ProductPlan {
  Band band = Band::A;
  std::variant<InCorePlan, OutOfCorePlan> placement;
  // The hint firstPass was taken: the Newton iteration clears it.
  bool firstPassTaken = false;
  // The keeping calls as they stand after this product.
  KeepingCalls keepingCalls;

  bool OutOfCore() const { return std::holds_alternative<OutOfCorePlan>(placement); }
};

ProductPlan PlanProduct(const ProductRequest& request, const BufferShape& buffer, const ReuseState& reuse);

}  // namespace quillion
