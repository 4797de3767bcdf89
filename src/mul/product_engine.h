// The products' own state during a run: the transform buffer, the two
// spectrum blocks of the streamed pointwise products, the scratch files
// ix.dat and iy.dat that hold transformed segments, the tags of what the
// keeping products left for a reusing one, and the carry that passes from one
// released segment of an out-of-core product to the next. A stop or failure
// anywhere in the run gives the buffer back at once (the store releases it
// with the work files).
#pragma once

#include <cstdint>
#include <utility>

#include "mul/kept_transforms.h"
#include "mul/product_plan.h"
#include "mul/transform_buffer.h"
#include "store/work_store.h"

namespace quillion {

class ProductEngine final : private RunResource {
 public:
  explicit ProductEngine(WorkStore& store);
  ProductEngine(const ProductEngine&) = delete;
  ProductEngine& operator=(const ProductEngine&) = delete;
  ~ProductEngine();

  WorkStore& Store() { return store_; }

  // The scratch files of the out-of-core products; they belong to the store.
  void SetScratchFiles(WorkFile& x, WorkFile& y) {
    scratchX_ = &x;
    scratchY_ = &y;
  }
  WorkFile& ScratchX() { return *scratchX_; }
  WorkFile& ScratchY() { return *scratchY_; }

  // Allocates transformLength + 5 doubles, transformLength a power of two.
  // Returns false, holding no buffer, when the memory cannot be had.
  [[nodiscard]] bool AllocateBuffer(std::int32_t transformLength);
  // Gives the buffer back and forgets what was kept in it and in the scratch
  // files.
  void ReleaseBuffer();
  bool BufferAllocated() const { return buffer_.IsAllocated(); }
  std::int32_t TransformLength() const { return transformLength_; }
  double* Buffer() { return buffer_.Data(); }

  // One block of doubles each.
  double* SpectrumBlockA() { return spectrumA_.data(); }
  double* SpectrumBlockB() { return spectrumB_.data(); }

  InCoreKept& InCore() { return inCoreKept_; }
  OutOfCoreKept& OutOfCore() { return outOfCoreKept_; }
  // The tags and the scratch files' sizes, for the plan of the next product.
  ReuseState Reuse() const;

  // Carry out of the top word of the last segment that an out-of-core
  // product released; valid only between the calls of one product.
  double& SegmentCarry() { return segmentCarry_; }

  // A test's fault (Calculator::InjectFault): the next rounding of product
  // coefficients first puts one of them half-way between two integers, so
  // that the rounding check must fail. Never armed in a normal run.
  void ArmRoundingFault(bool armed) { roundingFault_ = armed; }
  bool RoundingFaultArmed() const { return roundingFault_; }
  bool TakeRoundingFault() { return std::exchange(roundingFault_, false); }

 private:
  void ReleaseRunResource() override { ReleaseBuffer(); }

  WorkStore& store_;
  WorkFile* scratchX_ = nullptr;
  WorkFile* scratchY_ = nullptr;
  std::int32_t transformLength_ = 0;
  TransformBuffer buffer_;
  BlockBuffer<double> spectrumA_, spectrumB_;
  InCoreKept inCoreKept_;
  OutOfCoreKept outOfCoreKept_;
  double segmentCarry_ = 0.0;
  bool roundingFault_ = false;
};

// The operands of one product: the engine that runs it, the numbers x and y
// it multiplies, the number z that takes the result (it may be x or y), and
// the length n.
struct ProductOperands {
  ProductEngine& engine;
  WorkFile& x;
  WorkFile& y;
  WorkFile& z;
  std::int32_t n;

  // The operands of the square of x: a square reads x alone.
  ProductOperands Squared() const { return {engine, x, x, z, n}; }
  // The numbers by identity, for the plan.
  OperandFiles Files() const { return {&x, &y, &z}; }
};

}  // namespace quillion
