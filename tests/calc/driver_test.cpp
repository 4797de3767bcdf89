// Whole calculations of pi through RunCalculation, checked byte for byte
// against digits from MPFR, and the ways a run ends early.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "calc/driver.h"
#include "support/pi_reference.h"
#include "support/scratch.h"

namespace quillion {
namespace {

using testing::ReadFile;

using testing::FakePlatform;
using testing::ScratchDir;

std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1) {
    lines.emplace_back(text.substr(start, end - start));
  }
  return lines;
}

// One run in a scratch directory with a scripted platform.
struct PiRun {
  explicit PiRun(std::uint64_t memoryBytes = std::uint64_t{1} << 34, std::string directory = {})
      : calculator(platform, directory.empty() ? dir.Path() : directory) {
    platform.memory = {memoryBytes, memoryBytes};
  }
  int Go(std::int32_t size) {
    outcome = platform.Record(calculator.RunCalculation(RunRequest{size, platform.tick, platform, platform}));
    return outcome.IsFinished() ? 0 : 1;
  }
  std::string Digits() const { return ReadFile(dir.File("pi_data.txt")); }
  std::vector<std::string> WorkFiles() const {
    std::vector<std::string> left;
    for (const auto& name : dir.Entries()) {
      if (name != "pi_data.txt") left.push_back(name);
    }
    return left;
  }

  FakePlatform platform;
  ScratchDir dir;
  Calculator calculator;
  RunOutcome outcome;
};

TEST(Calculation, SixteenKDigitsAndItsLog) {
  PiRun run;
  ASSERT_EQ(run.Go(14), 0);
  EXPECT_TRUE(run.platform.messages.empty());
  EXPECT_EQ(run.Digits(), testing::ExpectedDigitFile(testing::PiDigits(16384)));
  EXPECT_TRUE(run.WorkFiles().empty());

  const auto lines = Lines(run.platform.log);
  ASSERT_EQ(lines.size(), 3u + 1u + 13u);
  EXPECT_EQ(lines[0], "Real memory           =17179869184");
  EXPECT_EQ(lines[1], "Available real memory =17179869184");
  EXPECT_EQ(lines[2], "Allocated memory      =   131112");
  EXPECT_EQ(lines[3], "  0h 00m 00.000s The Initial value finished");
  for (int k = 1; k <= 13; ++k) EXPECT_EQ(lines[3 + k], "  0h 00m 00.000s Loop " + std::to_string(k) + " finished");
  EXPECT_EQ(run.calculator.Report().loops, 13);

  // The directory stays the run's until the caller has checked the digits.
  RunDirectoryLock other;
  EXPECT_EQ(other.Lock(run.dir.Path()), RunDirectoryLock::Result::Busy);
  run.calculator.UnlockDirectory();
  EXPECT_EQ(other.Lock(run.dir.Path()), RunDirectoryLock::Result::Locked);
  EXPECT_GE(run.platform.lines, 5);
}

// Memory caps that push the squares of the 16K run out of core:
// transformLength 8192 (n = b/4), 4096 (n = b/2) and 2048 (n = b).
TEST(Calculation, OutOfCoreBandsGiveTheSameDigits) {
  const std::string expected = testing::ExpectedDigitFile(testing::PiDigits(16384));
  for (std::uint64_t memory : {70000u, 40000u, 20000u}) {
    PiRun run(memory);
    ASSERT_EQ(run.Go(14), 0) << memory;
    EXPECT_EQ(run.Digits(), expected) << memory;
    EXPECT_TRUE(run.WorkFiles().empty());
  }
}

struct MemoryCase {
  std::uint64_t total, available;
  std::int32_t size;
  const char* allocatedLine;
};

// The buffer is sized before any block is transferred, so a stop at the
// first transfer shows the memory lines of a run of any size cheaply.
TEST(Calculation, BufferSizingFromPhysicalMemory) {
  const MemoryCase cases[] = {
      {std::uint64_t{1} << 34, std::uint64_t{1} << 34, 14, "Allocated memory      =   131112"},
      // limit 100,000,000 halves 8n = 2^25 down to 2^23 doubles
      {100000000, 100000000, 25, "Allocated memory      = 67108904"},
      // total - 5,000,000 is below what is free: the free memory is the limit
      {10000000, 9000000, 20, "Allocated memory      =  8388648"},
      {10000000, 1000000, 20, "Allocated memory      =  4194344"},
      // more than 4 GB: byte counts in 64 bits
      {6442450944ULL, 6442450944ULL, 25, "Allocated memory      =268435496"},
  };
  for (const MemoryCase& c : cases) {
    PiRun run;
    run.platform.memory = {c.total, c.available};
    run.platform.stopAtTransfer = 1;
    EXPECT_EQ(run.Go(c.size), 1);
    const auto lines = Lines(run.platform.log);
    ASSERT_EQ(lines.size(), 3u) << c.allocatedLine;
    char real[64];
    std::snprintf(real, sizeof real, "Real memory           =%9llu", static_cast<unsigned long long>(c.total));
    EXPECT_EQ(lines[0], real);
    EXPECT_EQ(lines[2], c.allocatedLine);
    EXPECT_TRUE(run.dir.Entries().empty());
  }
}

TEST(Calculation, TooLittleMemoryIsRefusedBeforeAnyFile) {
  // 1M needs a buffer of four blocks of 16384 words: 65541 doubles.
  PiRun run(524327);
  EXPECT_EQ(run.Go(20), 1);
  ASSERT_EQ(run.platform.messages.size(), 1u);
  EXPECT_EQ(run.platform.messages[0].caption, "ERROR");
  EXPECT_EQ(run.platform.messages[0].text,
            "Not enough memory: a run of this size needs at least 524328 bytes of free memory for its "
            "transform buffer.");
  EXPECT_EQ(run.outcome.failure->Kind(), FailureKind::NotEnoughMemory);
  EXPECT_EQ(run.outcome.failure->BytesNeeded(), 524328);
  EXPECT_TRUE(run.dir.Entries().empty());

  // The figure named is enough.
  PiRun enough(524328);
  enough.platform.stopAtTransfer = 1;
  EXPECT_EQ(enough.Go(20), 1);
  EXPECT_TRUE(enough.platform.messages.empty());
  EXPECT_NE(enough.platform.log.find("Allocated memory      =   524328\n"), std::string::npos) << enough.platform.log;
}

// The faults a test injects: a changed word gives wrong digits, a disturbed
// coefficient fails the rounding check with no work file left; each holds for
// one run only, and the next gives the right digits.
TEST(Calculation, InjectedFaultsHoldForOneRun) {
  PiRun run;
  const std::string right = testing::ExpectedDigitFile(testing::PiDigits(16384));
  run.calculator.InjectFault(InjectedFault::Word);
  ASSERT_EQ(run.Go(14), 0);
  run.calculator.UnlockDirectory();
  EXPECT_TRUE(run.platform.messages.empty());
  EXPECT_EQ(run.Digits().size(), right.size());
  EXPECT_NE(run.Digits(), right);

  run.calculator.InjectFault(InjectedFault::Rounding);
  EXPECT_EQ(run.Go(14), 1);
  ASSERT_EQ(run.platform.messages.size(), 1u);
  EXPECT_EQ(run.platform.messages[0].text, "NOT EXACT IN ROUND");
  EXPECT_EQ(run.outcome.failure->Kind(), FailureKind::NotExactInRound);
  EXPECT_TRUE(run.WorkFiles().empty());

  ASSERT_EQ(run.Go(14), 0);
  run.calculator.UnlockDirectory();
  EXPECT_EQ(run.Digits(), right);
}

// An iteration given too few steps fails its own convergence check, with its
// own text, and leaves no work file; the next run is clean again.
TEST(Calculation, EachConvergenceCheckFailsWithItsOwnText) {
  struct Case {
    InjectedFault fault;
    const char* text;
  } cases[] = {
      {InjectedFault::MainLoops, "not convergent in main."},
      {InjectedFault::ReciprocalSteps, "NOT CONVERGENT IN INV"},
      {InjectedFault::InverseSqrtOfTwoSteps, "NOT CONVERGENT IN SQR05"},
      {InjectedFault::SquareRootSteps, "NOT CONVERGENT IN SQR"},
  };
  PiRun run;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    run.platform.messages.clear();
    run.calculator.InjectFault(c.fault);
    EXPECT_EQ(run.Go(14), 1);
    ASSERT_EQ(run.platform.messages.size(), 1u);
    EXPECT_EQ(run.platform.messages[0].caption, "ERROR");
    EXPECT_EQ(run.platform.messages[0].text, c.text);
    EXPECT_EQ(run.outcome.failure->Kind(), FailureKind::NotConvergent);
    EXPECT_TRUE(run.outcome.failure->IsComputationError());
    EXPECT_TRUE(run.WorkFiles().empty());
  }
  ASSERT_EQ(run.Go(14), 0);
  EXPECT_EQ(run.Digits(), testing::ExpectedDigitFile(testing::PiDigits(16384)));
}

TEST(Calculation, ASecondRunInTheSameDirectoryIsRefused) {
  PiRun run;
  RunDirectoryLock other;
  ASSERT_EQ(other.Lock(run.dir.Path()), RunDirectoryLock::Result::Locked);
  EXPECT_EQ(run.Go(14), 1);
  ASSERT_EQ(run.platform.messages.size(), 1u);
  EXPECT_NE(run.platform.messages[0].text.find("Another calculation"), std::string::npos);
  EXPECT_EQ(run.outcome.failure->Kind(), FailureKind::DirectoryBusy);
  EXPECT_TRUE(run.dir.Entries().empty());
  EXPECT_EQ(run.platform.log, "");
}

TEST(Calculation, AMissingDirectoryIsReported) {
  ScratchDir parent;
  PiRun run(std::uint64_t{1} << 34, parent.File("gone"));
  EXPECT_EQ(run.Go(14), 1);
  ASSERT_EQ(run.platform.messages.size(), 1u);
  EXPECT_NE(run.platform.messages[0].text.find("gone"), std::string::npos);
  EXPECT_EQ(run.outcome.failure->Kind(), FailureKind::DiskError);
  EXPECT_EQ(run.outcome.failure->Error(), ENOENT);
}

// A stop at any moment ends the run with 1 and leaves no work file; the log
// keeps the lines written so far.
TEST(Calculation, StopAtAnyMomentLeavesNoWorkFile) {
  PiRun full;
  ASSERT_EQ(full.Go(14), 0);
  const std::int64_t total = full.platform.transfers;

  struct Moment {
    const char* what;
    std::int64_t transfer;
  } moments[] = {
      {"first block", 1},
      {"initial values", 40},
      {"a loop", total / 2},
      {"final stage", total - 200},
      {"digit output", total - 2},
      {"last block", total},
  };
  for (const Moment& m : moments) {
    PiRun run;
    run.platform.stopAtTransfer = m.transfer;
    EXPECT_EQ(run.Go(14), 1) << m.what;
    EXPECT_TRUE(run.WorkFiles().empty()) << m.what;
    EXPECT_TRUE(run.platform.messages.empty()) << m.what;
    EXPECT_EQ(run.outcome.end, RunOutcome::End::Stopped) << m.what;
    EXPECT_EQ(run.platform.log.substr(0, 23), "Real memory           =") << m.what;
    EXPECT_FALSE(run.calculator.HoldsBuffer());
  }
}

}  // namespace
}  // namespace quillion
