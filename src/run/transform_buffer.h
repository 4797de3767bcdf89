// The heap buffer of doubles that the products transform in: transformLength
// doubles plus five spare ones past the end.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

namespace quillion {

// Buffers that the calculation streams through start on a page boundary, so
// that their placement, and with it the speed of the copies from the page
// cache and of the vector loops over them, is the same in every program that
// runs a calculation, whatever its heap held before.
inline constexpr std::size_t kBufferAlignment = 4096;

// An allocator for std::vector that places the elements on a page boundary.
template <typename T>
struct PageAlignedAllocator {
  using value_type = T;
  PageAlignedAllocator() = default;
  template <typename U>
  PageAlignedAllocator(const PageAlignedAllocator<U>&) {}
  T* allocate(std::size_t count) {
    return static_cast<T*>(::operator new(count * sizeof(T), std::align_val_t{kBufferAlignment}));
  }
  void deallocate(T* p, std::size_t) { ::operator delete(p, std::align_val_t{kBufferAlignment}); }
  template <typename U>
  bool operator==(const PageAlignedAllocator<U>&) const {
    return true;
  }
};

class TransformBuffer {
 public:
  TransformBuffer() = default;
  TransformBuffer(const TransformBuffer&) = delete;
  TransformBuffer& operator=(const TransformBuffer&) = delete;
  ~TransformBuffer() { Release(); }

  // Allocates count doubles (contents undefined) from a page boundary.
  // Returns false, holding nothing, when the memory cannot be had.
  bool Allocate(std::size_t count) {
    Release();
    const std::size_t bytes = (count * sizeof(double) + kBufferAlignment - 1) / kBufferAlignment * kBufferAlignment;
    data_ = static_cast<double*>(std::aligned_alloc(kBufferAlignment, bytes == 0 ? kBufferAlignment : bytes));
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
