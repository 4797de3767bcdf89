// Pointwise products of packed spectra streamed block by block from the
// scratch files. Each file operand is read once, in block order, into one of
// the two spectrum blocks; the in-memory operand and the result are addressed
// directly. Only the first block of a segment starts with the two real terms
// (zero frequency and the middle one); every later block holds complex pairs
// from its first element on.
#include <cstdint>
#include <span>

#include "mul/pointwise.h"
#include "mul/pointwise_stream.h"

namespace quillion {
namespace {

// Streams segment f against segment g when g is given, else against X in
// memory when X is given, else against itself, into the doubles of Z.
void StreamSegments(PointwiseForm form, ProductEngine& engine, ScratchSegment f, const ScratchSegment* g,
                    const double* X, std::span<double> Z) {
  WorkStore& st = engine.Store();
  const std::int32_t half = st.HalfBlockWords();
  const std::int32_t nb = static_cast<std::int32_t>(Z.size()) / half;
  double* A = engine.SpectrumBlockA();
  double* B = engine.SpectrumBlockB();
  for (std::int32_t q = 1; q <= nb; ++q) {
    const std::int64_t at = static_cast<std::int64_t>(q - 1) * half;
    ReadBlock(st, f.file, (f.index - 1) * nb + q, A);
    const double* other = A;
    if (X != nullptr) {
      other = X + at;
    } else if (g != nullptr) {
      ReadBlock(st, g->file, (g->index - 1) * nb + q, B);
      other = B;
    }
    CombineSpectra(form, A, other, Z.data() + at, half, q == 1);
  }
}

}  // namespace

void SpectrumTimesSegment(ProductEngine& engine, const double* X, ScratchSegment f, double* Z, std::int32_t len) {
  StreamSegments({}, engine, f, nullptr, X, {Z, static_cast<std::size_t>(len)});
}

void SegmentSquare(ProductEngine& engine, ScratchSegment f, double* Z, std::int32_t len) {
  StreamSegments({.square = true}, engine, f, nullptr, nullptr, {Z, static_cast<std::size_t>(len)});
}

void SegmentProduct(ProductEngine& engine, ScratchSegment f, ScratchSegment g, double* Z, std::int32_t len) {
  StreamSegments({}, engine, f, &g, nullptr, {Z, static_cast<std::size_t>(len)});
}

void SegmentDoubleProduct(ProductEngine& engine, ScratchSegment f, ScratchSegment g, double* Z, std::int32_t len) {
  StreamSegments({.doubled = true}, engine, f, &g, nullptr, {Z, static_cast<std::size_t>(len)});
}

void SegmentSquareAdd(ProductEngine& engine, ScratchSegment f, double* Z, std::int32_t len) {
  StreamSegments({.square = true, .add = true}, engine, f, nullptr, nullptr, {Z, static_cast<std::size_t>(len)});
}

void SegmentProductAdd(ProductEngine& engine, ScratchSegment f, ScratchSegment g, double* Z, std::int32_t len) {
  StreamSegments({.add = true}, engine, f, &g, nullptr, {Z, static_cast<std::size_t>(len)});
}

void SegmentDoubleProductAdd(ProductEngine& engine, ScratchSegment f, ScratchSegment g, double* Z,
                             std::int32_t len) {
  StreamSegments({.doubled = true, .add = true}, engine, f, &g, nullptr, {Z, static_cast<std::size_t>(len)});
}

}  // namespace quillion
