// Two hundred runs killed outright (SIGKILL, which no program can catch) at
// random moments, in one directory, each followed by a normal run: whatever
// a kill leaves (work files, a temporary record or digit file, a digit file
// half-written beside the old one), the next run is right and leaves nothing
// but pi_data.txt and pi_rec.dat.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_process.h"
#include "support/scratch.h"

namespace quillion {
namespace {

using testing::CliProcess;
using testing::ReadFile;
using testing::RunCli;

TEST(CliSoak, KillsAtRandomMomentsLeaveNothingBehind) {
  const char* sizes[] = {"16K", "32K", "64K", "128K", "256K", "512K", "1M"};
  constexpr int kSizes = static_cast<int>(std::size(sizes));
  const char* seedText = std::getenv("QUILLION_SOAK_SEED");
  const unsigned seed = seedText ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 13u;
  std::mt19937 random(seed);
  RecordProperty("seed", static_cast<int>(seed));
  testing::ScratchDir dir;

  // How long a whole run of each size takes here, so that the kills fall
  // anywhere in a run.
  std::vector<double> seconds;
  for (const char* size : sizes) {
    const auto start = std::chrono::steady_clock::now();
    std::string err;
    ASSERT_EQ(RunCli(dir.Path(), {size}, nullptr, &err), 0) << size << err;
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }

  int killedMidRun = 0;
  for (int round = 0; round < 200; ++round) {
    const int killedSize = static_cast<int>(random() % kSizes);
    const int normalSize = static_cast<int>(random() % kSizes);
    const double moment = std::uniform_real_distribution<double>(0.0, seconds[killedSize])(random);
    SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round) + ": " + sizes[killedSize] +
                 " killed after " + std::to_string(moment) + " s, then " + sizes[normalSize]);
    {
      CliProcess killed(dir.Path(), {sizes[killedSize]});
      std::this_thread::sleep_for(std::chrono::duration<double>(moment));
      killed.Signal(SIGKILL);
      if (killed.Wait() == -1) ++killedMidRun;
    }
    std::string out, err;
    ASSERT_EQ(RunCli(dir.Path(), {sizes[normalSize]}, &out, &err), 0) << err;
    ASSERT_NE(out.find("Verified: digits are correct."), std::string::npos) << out;
    ASSERT_EQ(dir.Entries(), (std::vector<std::string>{"pi_data.txt", "pi_rec.dat"}));
    ASSERT_EQ(ReadFile(dir.File("pi_rec.dat")).size(), 48u);
  }
  // Nearly every kill falls inside its run; a few land after a short one.
  EXPECT_GE(killedMidRun, 120);
  std::printf("%d of 200 kills fell inside their run\n", killedMidRun);
}

}  // namespace
}  // namespace quillion
