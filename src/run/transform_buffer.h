// The heap buffer of doubles that the products transform in: transformLength
// doubles plus five spare ones past the end.
#pragma once

#include <cstddef>
#include <cstdlib>

namespace quillion {

class TransformBuffer {
 public:
  TransformBuffer() = default;
  TransformBuffer(const TransformBuffer&) = delete;
  TransformBuffer& operator=(const TransformBuffer&) = delete;
  ~TransformBuffer() { Release(); }

  // Allocates count doubles (contents undefined), 64-byte aligned. Returns
  // false, holding nothing, when the memory cannot be had.
  bool Allocate(std::size_t count) {
    Release();
    const std::size_t bytes = ((count * sizeof(double) + 63) / 64) * 64;
    data_ = static_cast<double*>(std::aligned_alloc(64, bytes == 0 ? 64 : bytes));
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
