// Memory refused at any allocation of a run: every one, in turn, must end
// the run in order (a failure of the kind "not enough memory", its work
// files removed, the directory free again), never end the program. This
// program replaces the global operator new with one that can be told to
// refuse the k-th allocation from now on.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "calc/driver.h"
#include "support/fake_platform.h"
#include "support/scratch.h"

namespace {

// Allocations left before the one that is refused; negative: none is.
long allocationsLeft = -1;
long allocationsCounted = 0;

void* Allocate(std::size_t size) {
  ++allocationsCounted;
  if (allocationsLeft == 0) {
    allocationsLeft = -1;  // one refusal; what the failure path needs is given
    throw std::bad_alloc();
  }
  if (allocationsLeft > 0) --allocationsLeft;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace quillion {
namespace {

TEST(AllocationFailure, EveryAllocationOfARunEndsItInOrder) {
  testing::FakePlatform platform;
  testing::ScratchDir dir;
  Calculator calculator(platform, dir.Path());
  // How many allocations a whole 16K run makes.
  allocationsCounted = 0;
  const RunOutcome clean = calculator.RunCalculation(RunRequest{14, 0, platform, platform});
  ASSERT_TRUE(clean.IsFinished());
  calculator.UnlockDirectory();
  const long total = allocationsCounted;
  ASSERT_GT(total, 10);
  std::printf("a 16K run allocates %ld times\n", total);

  for (long k = 0; k < total; ++k) {
    SCOPED_TRACE("allocation " + std::to_string(k + 1) + " of " + std::to_string(total) + " refused");
    ::unlink(dir.File("pi_data.txt").c_str());
    allocationsLeft = k;
    const RunOutcome outcome = calculator.RunCalculation(RunRequest{14, 0, platform, platform});
    const bool refused = allocationsLeft == -1;
    allocationsLeft = -1;
    if (outcome.IsFinished()) {
      // The refused allocation was one the run could do without (none is,
      // today), or came after the last: the digits are there, all of them.
      calculator.UnlockDirectory();
      EXPECT_FALSE(refused);
      continue;
    }
    ASSERT_TRUE(outcome.failure.has_value());
    EXPECT_EQ(outcome.failure->Kind(), FailureKind::NotEnoughMemory) << outcome.failure->Text();
    for (const std::string& name : dir.Entries()) EXPECT_EQ(name.find(".dat"), std::string::npos) << name;
    RunDirectoryLock other;
    EXPECT_EQ(other.Lock(dir.Path()), RunDirectoryLock::Result::Locked);
  }
}

}  // namespace
}  // namespace quillion
