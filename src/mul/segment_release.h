// The carry release of the out-of-core products, one diagonal at a time.
#pragma once

#include <cstdint>

#include "store/work_store.h"

namespace quillion {

// Which words of its window a diagonal reaches.
enum class DiagonalReach {
  GuardWords,  // the two words at the start of the window only: the result's guard words
  Lowest,      // the least significant diagonal: its upper half reaches only the guard words
  Full,        // its whole window
};

// Diagonal index of an out-of-core product of transform length M: its window
// is the 2 M/4 words of z from word (index - 1) M/4 + 1 on.
struct Diagonal {
  std::int32_t transformLength;
  std::int32_t index;
  DiagonalReach reach;
};

// Writes or accumulates one diagonal of an out-of-core product into z. The
// carry out of the top word written passes to the next diagonal in
// segmentCarry: read when the index is above 1 and the diagonal reaches more
// than the guard words, written when the index is above 1.
void ReleaseSegment(WorkStore& st, const double* buffer, WorkFile& z, const Diagonal& diagonal,
                    double& segmentCarry);

}  // namespace quillion
