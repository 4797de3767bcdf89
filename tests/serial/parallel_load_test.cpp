// Tests that measure the whole machine, run while no other test runs: two
// copies of a --parallel stress run keep two CPUs busy.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_process.h"
#include "platform/machine.h"
#include "support/scratch.h"

namespace quillion {
namespace {

using testing::CpuListText;
using testing::LoopLines;
using testing::TwoAllowedCpus;
using testing::RunCli;

// Two copies at once keep two CPUs busy: the children's processor time is
// about twice the time on the clock. Each copy's loops are named by their
// CPU, the summary has a line for each, and nothing is left: neither the
// copies' directories nor a record of their times.
TEST(StressParallel, TwoCopiesKeepTwoCpusBusy) {
  const std::vector<int> cpus = TwoAllowedCpus();
  if (cpus.size() < 2) GTEST_SKIP() << "this machine lets the test run on one CPU only";
  testing::ScratchDir dir;
  rusage before{}, after{};
  ::getrusage(RUSAGE_CHILDREN, &before);
  const auto start = std::chrono::steady_clock::now();
  std::string out, err;
  ASSERT_EQ(RunCli(dir.Path(), {"--stress", "1M", "--parallel", "--loops", "2", "--cpu", CpuListText(cpus)}, &out,
                   &err),
            0)
      << out << err;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ::getrusage(RUSAGE_CHILDREN, &after);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  const double cpu = seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) -
                     seconds(before.ru_stime);
  EXPECT_GT(cpu, 1.5 * wall) << "processor " << cpu << " s in " << wall << " s";

  EXPECT_NE(out.find("Copies: 2 at once on CPUs " + CpuListText(cpus) + ", "), std::string::npos) << out;
  const auto lines = LoopLines(out);
  ASSERT_EQ(lines.size(), 4u) << out;
  for (int c : cpus) {
    for (int k = 1; k <= 2; ++k) {
      const std::string start = "loop " + std::to_string(k) + "  cpu " + std::to_string(c) + "  ";
      EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; }),
                1)
          << start << "\n" << out;
    }
    EXPECT_NE(out.find("\ncpu " + std::to_string(c) + ": 2 loops, 0 errors, fastest "), std::string::npos) << out;
  }
  EXPECT_NE(out.find("Stress 1M: 4 loops, 0 errors\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Ended: 2 loops done\n"), std::string::npos) << out;
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{});
}

}  // namespace
}  // namespace quillion
