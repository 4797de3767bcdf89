// The heap buffer of doubles that the products transform in: transformLength
// doubles plus five spare ones past the end.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <new>

#include "store/block_buffer.h"

namespace quillion {

// A buffer of several megabytes starts on a 2 MiB boundary.
inline constexpr std::size_t kHugePage = std::size_t{2} << 20;

class TransformBuffer {
 public:
  TransformBuffer() = default;
  TransformBuffer(const TransformBuffer&) = delete;
  TransformBuffer& operator=(const TransformBuffer&) = delete;
  ~TransformBuffer() { Release(); }

  // Allocates count doubles (contents undefined) from a page boundary.
  // Returns false, holding nothing, when the memory cannot be had.
  [[nodiscard]] bool Allocate(std::size_t count) {
    Release();
    // A buffer of several megabytes starts on a 2 MiB boundary and asks for
    // huge pages where the system gives them on request: the transform
    // strides across the whole buffer, and with 4 KiB pages its speed would
    // depend on how many page-table walks it costs and on where the pages
    // happen to lie.
    const std::size_t bytes = count * sizeof(double);
    const std::size_t alignment = bytes >= kHugePage ? kHugePage : kBufferAlignment;
    const std::size_t rounded = (bytes + alignment - 1) / alignment * alignment;
    data_ = static_cast<double*>(std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded));
    if (data_ != nullptr && alignment == kHugePage) ::madvise(data_, rounded, MADV_HUGEPAGE);
    size_ = data_ ? count : 0;
    return data_ != nullptr;
  }
  void Release() {
    std::free(data_);
    data_ = nullptr;
    size_ = 0;
  }

  double* Data() { return data_; }
  std::size_t Size() const { return size_; }
  bool IsAllocated() const { return data_ != nullptr; }

 private:
  double* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace quillion
