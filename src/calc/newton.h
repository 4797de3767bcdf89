// Newton iterations for the divisions and square roots of the calculation.
// Each starts from a double-precision estimate (or a kept iterate), doubles its
// working length every step and stops when two successive iterates agree on
// more than half of the full length N. Numbers are never negative: the sign of
// each residual decides between adding and subtracting the correction.
#pragma once

#include <cstdint>

#include "calc/app_state.h"

namespace quillion {

// b := 1/sqrt(2); v is scratch. Fails with "NOT CONVERGENT IN SQR05".
void InverseSqrtOfTwo(AppState& st, WorkFile& b, WorkFile& v, std::int32_t N, std::int32_t size);

// b := sqrt(w) by way of 1/sqrt(w), which stays in v for the next call. From
// loopIndex 4 on it resumes from that v at about the length on which the means
// already agree (agreedWords). w is only read. Fails with "NOT CONVERGENT IN SQR".
void SquareRoot(AppState& st, WorkFile& w, WorkFile& b, WorkFile& v, std::int32_t N, std::int32_t size,
                std::int32_t loopIndex, std::int32_t agreedWords);

// b := 1/t; v is scratch, t is only read. Fails with "NOT CONVERGENT IN INV".
void Reciprocal(AppState& st, WorkFile& t, WorkFile& b, WorkFile& v, std::int32_t N, std::int32_t size);

}  // namespace quillion
