// Memory that the calculation streams through: block buffers and the
// transform buffer start on a page boundary, so that their placement, and with
// it the speed of the copies from the page cache and of the vector loops over
// them, is the same in every program that runs a calculation, whatever its
// heap held before.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace quillion {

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

// One block of a work file in memory.
template <typename T>
using BlockBuffer = std::vector<T, PageAlignedAllocator<T>>;

}  // namespace quillion
