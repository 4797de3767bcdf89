// Every size from 32K to 1M in core, and memory caps that push the products
// of larger runs out of core into each band, compared byte for byte with
// MPFR's digits.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "calc/driver.h"
#include "support/pi_reference.h"
#include "support/scratch.h"

namespace quillion {
namespace {

using testing::ReadFile;

struct SizeCase {
  std::int32_t size;
  std::uint64_t memory;  // bytes the run believes the machine has
  const char* allocated;  // the run's "Allocated memory" line
};

class WholeRun : public ::testing::TestWithParam<SizeCase> {};

TEST_P(WholeRun, WritesTheDigitsOfPi) {
  const SizeCase c = GetParam();
  testing::FakePlatform platform;
  platform.memory = {c.memory, c.memory};
  testing::ScratchDir dir;
  Calculator calculator(platform, dir.Path());
  const RunOutcome outcome = calculator.RunCalculation(RunRequest{c.size, 0, platform, platform});
  ASSERT_TRUE(outcome.IsFinished()) << (outcome.failure ? outcome.failure->Text() : "stopped");
  EXPECT_NE(platform.log.find(c.allocated), std::string::npos) << platform.log;
  EXPECT_TRUE(ReadFile(dir.File("pi_data.txt")) ==
              testing::ExpectedDigitFile(testing::PiDigits(std::size_t{1} << c.size)));
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"pi_data.txt"});
}

constexpr std::uint64_t kPlenty = std::uint64_t{1} << 34;

INSTANTIATE_TEST_SUITE_P(
    InCore, WholeRun,
    ::testing::Values(SizeCase{15, kPlenty, "=   262184"}, SizeCase{16, kPlenty, "=   524328"},
                      SizeCase{17, kPlenty, "=  1048616"}, SizeCase{18, kPlenty, "=  2097192"},
                      SizeCase{19, kPlenty, "=  4194344"}, SizeCase{20, kPlenty, "=  8388648"}),
    [](const auto& info) { return std::to_string(info.param.size) + "_plenty"; });

// 256K (n = 32768, blockWords 8192): transformLength 2^17 puts the loop's
// squares in band B (n = b/4), 2^16 in band C, 2^15 in band D (four segments).
// 1M with 2^16 doubles: band D with eight segments of the 16384-word blocks.
INSTANTIATE_TEST_SUITE_P(
    OutOfCore, WholeRun,
    ::testing::Values(SizeCase{18, 1100000, "=  1048616"}, SizeCase{18, 600000, "=   524328"},
                      SizeCase{18, 300000, "=   262184"}, SizeCase{20, 600000, "=   524328"}),
    [](const auto& info) { return std::to_string(info.param.size) + "_cap" + std::to_string(info.param.memory); });

}  // namespace
}  // namespace quillion
