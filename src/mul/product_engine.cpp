#include "mul/product_engine.h"

#include <bit>
#include <cstdint>

#include "platform/contract.h"

namespace quillion {
namespace {

// What this run has written to a scratch file: a new run starts it empty.
// (A file cut short under the run is found by the block transfers.)
std::int64_t SizeOf(const WorkFile* file) {
  return file == nullptr || !file->IsOpen() ? 0 : file->WrittenEnd();
}

}  // namespace

ProductEngine::ProductEngine(WorkStore& store)
    : store_(store), spectrumA_(WorkStore::kMaxBlockWords / 2), spectrumB_(WorkStore::kMaxBlockWords / 2) {
  store_.Attach(*this);
}

ProductEngine::~ProductEngine() { store_.Detach(*this); }

bool ProductEngine::AllocateBuffer(std::int32_t transformLength) {
  QUILLION_ASSERT(transformLength > 0 && std::has_single_bit(static_cast<std::uint32_t>(transformLength)));
  ReleaseBuffer();
  if (!buffer_.Allocate(static_cast<std::size_t>(transformLength) + 5)) return false;
  transformLength_ = transformLength;
  return true;
}

void ProductEngine::ReleaseBuffer() {
  buffer_.Release();
  transformLength_ = 0;
  // Nothing kept for reuse outlives the buffer and files it lies in.
  inCoreKept_.Forget();
  outOfCoreKept_ = OutOfCoreKept{};
}

ReuseState ProductEngine::Reuse() const {
  return {inCoreKept_, outOfCoreKept_, SizeOf(scratchX_), SizeOf(scratchY_)};
}

}  // namespace quillion
