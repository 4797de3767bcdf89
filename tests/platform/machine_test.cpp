// Holding the process to a CPU, read back from the system, and what it says
// about the machine.
#include <sched.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/machine.h"

namespace quillion {
namespace {

// The affinity mask is saved with the system call before any pin and restored after the loop,
// since each single-CPU pin narrows the set that later steps and tests would run on. AllowedCpus
// is checked against the sorted, non-empty list it first returned.
TEST(Machine, PinningHoldsTheThreadToEachAllowedCpu) {
  const std::vector<int> allowed = AllowedCpus();
  ASSERT_FALSE(allowed.empty());
  ASSERT_TRUE(std::is_sorted(allowed.begin(), allowed.end()));
  EXPECT_LE(static_cast<int>(allowed.size()), OnlineCpuCount());
  cpu_set_t saved;
  ASSERT_EQ(::sched_getaffinity(0, sizeof saved, &saved), 0);
  for (int cpu : allowed) {
    ASSERT_TRUE(PinToCpu(cpu)) << cpu;
    EXPECT_EQ(CurrentCpu(), cpu);
    EXPECT_EQ(::sched_getcpu(), cpu);
    EXPECT_EQ(AllowedCpus(), std::vector<int>{cpu});
  }
  ASSERT_TRUE(PinToCpus(allowed));
  EXPECT_EQ(AllowedCpus(), allowed);
  ASSERT_EQ(::sched_setaffinity(0, sizeof saved, &saved), 0);
  // A negative or far too large CPU number must be refused, alone or with a valid one, and must
  // leave the restored set unchanged.
  EXPECT_FALSE(PinToCpu(-1));
  EXPECT_FALSE(PinToCpu(1 << 20));
  EXPECT_FALSE(PinToCpus({allowed.front(), -1}));
  EXPECT_EQ(AllowedCpus(), allowed);
}

TEST(Machine, ProcessorAndKernelAreNamed) {
  EXPECT_FALSE(ProcessorModel().empty());
  EXPECT_EQ(ProcessorModel().back() == ' ' || ProcessorModel().back() == '\n', false);
  EXPECT_EQ(KernelDescription().rfind("Linux ", 0), 0u) << KernelDescription();
}

}  // namespace
}  // namespace quillion
