#include "mul/carry_chain.h"

#include <algorithm>

#include "mul/coefficient_kernels.h"

namespace quillion::release {
namespace {

constexpr double kFastCarryLimit = 1099511627776.0;  // 2^40

}  // namespace

void CarryChain::Restart(double c) {
  fast_ = c >= 0.0 && c < kFastCarryLimit;
  q_ = c;
  a_ = 0.0;
  c_ = 0;
  serial_ = c;
}

// One chunk of at most kReleaseChunkWords words by the split steps. Returns
// false, with nothing written and the state unchanged, if a coefficient lies
// outside the range where the steps are exact.
bool CarryChain::ReleaseChunk(const double* pairs, std::int32_t count, std::int32_t* out) {
  alignas(64) double R[kReleaseChunkWords];
  alignas(64) double Q[kReleaseChunkWords + 1];
  alignas(64) double A[kReleaseChunkWords + 1];
  alignas(64) std::int32_t F[kReleaseChunkWords];
  const CoefficientKernels& kernels = SelectedCoefficientKernels();
  if (!kernels.splitChunk(pairs, count, R, Q)) return false;
  Q[count] = q_;
  A[count] = a_;
  kernels.combineChunk(R, Q, A, F, count);
  std::int32_t c = c_;
  for (std::int32_t i = count - 1; i >= 0; --i) {
    const std::int32_t w = F[i] + c;
    c = w >= kRadix ? 1 : 0;
    out[i] = w - c * kRadix;
  }
  q_ = Q[0];
  a_ = A[0];
  c_ = c;
  return true;
}

void CarryChain::Release(const double* pairs, std::int32_t count, std::int32_t* out) {
  std::int32_t end = count;  // words end ... count - 1 are done
  while (fast_ && end > 0) {
    const std::int32_t from = std::max(0, end - kReleaseChunkWords);
    if (!ReleaseChunk(pairs + 2 * static_cast<std::int64_t>(from), end - from, out + from)) {
      serial_ = Carry();
      fast_ = false;
      break;
    }
    end = from;
  }
  for (std::int32_t i = end - 1; i >= 0; --i) out[i] = ReleaseWord(pairs[2 * i], pairs[2 * i + 1], serial_);
}

}  // namespace quillion::release
