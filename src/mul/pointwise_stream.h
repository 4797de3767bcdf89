// The pointwise products of spectra streamed from the scratch files, one
// block at a time, into a spectrum in memory.
#pragma once

#include <cstdint>

#include "mul/product_engine.h"

namespace quillion {

// Segment index of a scratch file that holds segments of len doubles: its
// blocks (index - 1) nb + 1 ... index nb, with nb = len / halfBlockWords.
struct ScratchSegment {
  WorkFile& file;
  std::int32_t index;
};

// Streamed: segments of len doubles from the scratch files; Z (and X) are len
// doubles in memory.
void SpectrumTimesSegment(ProductEngine& engine, const double* X, ScratchSegment f, double* Z, std::int32_t len);
void SegmentSquare(ProductEngine& engine, ScratchSegment f, double* Z, std::int32_t len);
void SegmentProduct(ProductEngine& engine, ScratchSegment f, ScratchSegment g, double* Z, std::int32_t len);
void SegmentDoubleProduct(ProductEngine& engine, ScratchSegment f, ScratchSegment g, double* Z, std::int32_t len);
void SegmentSquareAdd(ProductEngine& engine, ScratchSegment f, double* Z, std::int32_t len);
void SegmentProductAdd(ProductEngine& engine, ScratchSegment f, ScratchSegment g, double* Z, std::int32_t len);
void SegmentDoubleProductAdd(ProductEngine& engine, ScratchSegment f, ScratchSegment g, double* Z,
                             std::int32_t len);

}  // namespace quillion
