// Pointwise products of packed spectra streamed block by block from the
// scratch files. Each file operand is read once, in block order, into one of
// the two spectrum blocks; the in-memory operand and the result are addressed
// directly. Only the first block of a segment starts with the two real terms
// (zero frequency and the middle one); every later block holds complex pairs
// from its first element on.
#include <cstdint>

#include "mul/pointwise.h"

namespace quillion {
namespace {

// Streams segment i of F (and segment j of G, when given) against Z, or
// against X in memory when X is given.
void StreamSegments(PointwiseForm form, ProductEngine& engine, WorkFile& F, std::int32_t i, WorkFile* G,
                    std::int32_t j, const double* X, double* Z, std::int32_t len) {
  WorkStore& st = engine.Store();
  const std::int32_t half = st.HalfBlockWords();
  const std::int32_t nb = len / half;
  double* A = engine.SpectrumBlockA();
  double* B = engine.SpectrumBlockB();
  for (std::int32_t q = 1; q <= nb; ++q) {
    const std::int64_t at = static_cast<std::int64_t>(q - 1) * half;
    ReadBlock(st, F, (i - 1) * nb + q, A);
    const double* other = A;
    if (X != nullptr) {
      other = X + at;
    } else if (G != nullptr) {
      ReadBlock(st, *G, (j - 1) * nb + q, B);
      other = B;
    }
    CombineSpectra(form, A, other, Z + at, half, q == 1);
  }
}

}  // namespace

void SpectrumTimesSegment(ProductEngine& engine, const double* X, WorkFile& F, double* Z, std::int32_t len, std::int32_t k) {
  StreamSegments({}, engine, F, k, nullptr, 0, X, Z, len);
}

void SegmentSquare(ProductEngine& engine, WorkFile& F, double* Z, std::int32_t len, std::int32_t i) {
  StreamSegments({.square = true}, engine, F, i, nullptr, 0, nullptr, Z, len);
}

void SegmentProduct(ProductEngine& engine, WorkFile& F, WorkFile& G, double* Z, std::int32_t len, std::int32_t i,
                    std::int32_t j) {
  StreamSegments({}, engine, F, i, &G, j, nullptr, Z, len);
}

void SegmentDoubleProduct(ProductEngine& engine, WorkFile& F, WorkFile& G, double* Z, std::int32_t len, std::int32_t i,
                          std::int32_t j) {
  StreamSegments({.doubled = true}, engine, F, i, &G, j, nullptr, Z, len);
}

void SegmentSquareAdd(ProductEngine& engine, WorkFile& F, double* Z, std::int32_t len, std::int32_t i) {
  StreamSegments({.square = true, .add = true}, engine, F, i, nullptr, 0, nullptr, Z, len);
}

void SegmentProductAdd(ProductEngine& engine, WorkFile& F, WorkFile& G, double* Z, std::int32_t len, std::int32_t i,
                       std::int32_t j) {
  StreamSegments({.add = true}, engine, F, i, &G, j, nullptr, Z, len);
}

void SegmentDoubleProductAdd(ProductEngine& engine, WorkFile& F, WorkFile& G, double* Z, std::int32_t len,
                             std::int32_t i, std::int32_t j) {
  StreamSegments({.doubled = true, .add = true}, engine, F, i, &G, j, nullptr, Z, len);
}

}  // namespace quillion
