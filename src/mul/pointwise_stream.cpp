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

enum class Form { Product, Square, DoubleProduct };

template <Form form, bool accumulate>
inline void Store(double& z, double value) {
  if constexpr (form == Form::DoubleProduct) value = value * 2.0;
  if constexpr (accumulate) {
    z = z + value;
  } else {
    z = value;
  }
}

// Combines count elements of f and g (g unused for the square) into z.
// realHead: elements 0 and 1 are the two real terms.
template <Form form, bool accumulate>
void CombineBlock(const double* f, const double* g, double* z, std::int32_t count, bool realHead) {
  std::int32_t e = 0;
  if (realHead) {
    for (; e < 2; ++e) {
      if constexpr (form == Form::Square) {
        Store<form, accumulate>(z[e], f[e] * f[e]);
      } else {
        Store<form, accumulate>(z[e], f[e] * g[e]);
      }
    }
  }
  for (; e + 1 < count; e += 2) {
    const double a = f[e];
    const double b = f[e + 1];
    if constexpr (form == Form::Square) {
      Store<form, accumulate>(z[e], a * a - b * b);
      Store<form, accumulate>(z[e + 1], (a * b) * 2.0);
    } else {
      const double c = g[e];
      const double d = g[e + 1];
      Store<form, accumulate>(z[e], a * c - b * d);
      Store<form, accumulate>(z[e + 1], a * d + c * b);
    }
  }
}

// Streams segment i of F (and segment j of G, when given) against Z, or
// against X in memory when X is given.
template <Form form, bool accumulate>
void StreamSegments(ProductEngine& engine, WorkFile& F, std::int32_t i, WorkFile* G, std::int32_t j, const double* X,
                    double* Z, std::int32_t len) {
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
    CombineBlock<form, accumulate>(A, other, Z + at, half, q == 1);
  }
}

}  // namespace

void SpectrumTimesSegment(ProductEngine& engine, const double* X, WorkFile& F, double* Z, std::int32_t len, std::int32_t k) {
  StreamSegments<Form::Product, false>(engine, F, k, nullptr, 0, X, Z, len);
}

void SegmentSquare(ProductEngine& engine, WorkFile& F, double* Z, std::int32_t len, std::int32_t i) {
  StreamSegments<Form::Square, false>(engine, F, i, nullptr, 0, nullptr, Z, len);
}

void SegmentProduct(ProductEngine& engine, WorkFile& F, WorkFile& G, double* Z, std::int32_t len, std::int32_t i,
                    std::int32_t j) {
  StreamSegments<Form::Product, false>(engine, F, i, &G, j, nullptr, Z, len);
}

void SegmentDoubleProduct(ProductEngine& engine, WorkFile& F, WorkFile& G, double* Z, std::int32_t len, std::int32_t i,
                          std::int32_t j) {
  StreamSegments<Form::DoubleProduct, false>(engine, F, i, &G, j, nullptr, Z, len);
}

void SegmentSquareAdd(ProductEngine& engine, WorkFile& F, double* Z, std::int32_t len, std::int32_t i) {
  StreamSegments<Form::Square, true>(engine, F, i, nullptr, 0, nullptr, Z, len);
}

void SegmentProductAdd(ProductEngine& engine, WorkFile& F, WorkFile& G, double* Z, std::int32_t len, std::int32_t i,
                       std::int32_t j) {
  StreamSegments<Form::Product, true>(engine, F, i, &G, j, nullptr, Z, len);
}

void SegmentDoubleProductAdd(ProductEngine& engine, WorkFile& F, WorkFile& G, double* Z, std::int32_t len,
                             std::int32_t i, std::int32_t j) {
  StreamSegments<Form::DoubleProduct, true>(engine, F, i, &G, j, nullptr, Z, len);
}

}  // namespace quillion
