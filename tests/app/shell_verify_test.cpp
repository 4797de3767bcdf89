// The check of a finished run's digits in the Calculate command: only
// correct digits count as a finished run and get a best time.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "app/shell.h"
#include "support/fake_platform.h"
#include "support/quiet_view.h"
#include "support/pi_reference.h"
#include "support/scratch.h"

namespace quillion {
namespace {

using testing::QuietView;

// A shell whose run writes the given bytes as pi_data.txt (none if null).
struct VerifyFixture {
  explicit VerifyFixture(const std::string* digits) {
    run = [this, digits](std::int32_t, std::uint32_t) {
      if (digits) std::ofstream(dir.File("pi_data.txt"), std::ios::binary) << *digits;
      log.Append("  0h 00m 00.000s Loop 13 finished\n");
      return 0;
    };
  }
  testing::FakePlatform platform;
  ProgressLog log;
  QuietView view;
  testing::ScratchDir dir;
  std::function<int(std::int32_t, std::uint32_t)> run;
  Shell shell{platform, log, view,
              [this](const RunRequest& r) {
                return run(r.size, r.startTick) == 0 ? RunOutcome::Finished() : RunOutcome::Stopped();
              },
              dir.Path()};
  bool RecordExists() const {
    for (const auto& name : dir.Entries()) {
      if (name == "pi_rec.dat") return true;
    }
    return false;
  }
};

std::string CorrectDigits() { return testing::ExpectedDigitFile(testing::PiDigits(16384)); }

std::string OneDigitWrong() {
  std::string digits = CorrectDigits();
  const std::size_t at = digits.find("1415926535") + 4;  // the 5 of 14159...
  digits[at] = '6';
  return digits;
}

TEST(ShellVerification, CorrectDigitsAreVerifiedAndRecorded) {
  const std::string digits = CorrectDigits();
  VerifyFixture f(&digits);
  f.shell.Start();
  f.shell.Calculate();
  EXPECT_EQ(f.shell.LastResult(), 0);
  EXPECT_TRUE(f.shell.Verified());
  ASSERT_EQ(f.view.messages.size(), 2u);
  EXPECT_EQ(f.view.messages[0].caption, "Start");
  EXPECT_EQ(f.view.messages[1].caption, "Finish");
  EXPECT_TRUE(f.RecordExists());
  EXPECT_NE(f.log.Text().find("[  16K]"), std::string::npos);
}

TEST(ShellVerification, WrongDigitsFailTheRunAndRecordNothing) {
  struct Case {
    const char* what;
    bool writeFile;
    const char* message;
    FailureKind kind;
  } cases[] = {
      {"one digit wrong", true, "Digits do not match the known value of pi.", FailureKind::DigitsMismatch},
      {"no digit file", false, "Cannot read", FailureKind::DiskError},
  };
  const std::string wrong = OneDigitWrong();
  for (const Case& c : cases) {
    VerifyFixture f(c.writeFile ? &wrong : nullptr);
    f.shell.Start();
    f.shell.Calculate();
    EXPECT_EQ(f.shell.LastResult(), 1) << c.what;
    EXPECT_FALSE(f.shell.Verified()) << c.what;
    ASSERT_EQ(f.view.messages.size(), 2u) << c.what;
    EXPECT_EQ(f.view.messages[1].caption, "ERROR") << c.what;
    EXPECT_EQ(f.view.messages[1].text.rfind(c.message, 0), 0u) << f.view.messages[1].text;
    ASSERT_TRUE(f.shell.LastOutcome().failure) << c.what;
    EXPECT_EQ(f.shell.LastOutcome().failure->Kind(), c.kind) << c.what;
    EXPECT_FALSE(f.RecordExists()) << c.what;
    EXPECT_EQ(f.shell.Times()[0], 0u) << c.what;
    // The log keeps the run's lines and the output line; the file stays.
    EXPECT_NE(f.log.Text().find("Loop 13 finished\n"), std::string::npos) << c.what;
    EXPECT_NE(f.log.Text().find("PI value output -> pi_data.txt\n"), std::string::npos) << c.what;
    EXPECT_EQ(f.log.Text().find("Verified"), std::string::npos) << c.what;
  }
}

// The run's end is announced once its files are settled (the digits checked,
// the record saved), so the caller holds the directory until then, and
// before the box that ends the run: a box left unanswered does not hold the
// directory against other runs.
TEST(ShellVerification, RunEndIsAnnouncedOnceTheFilesAreSettledBeforeTheLastBox) {
  const std::string good = CorrectDigits();
  const std::string wrong = OneDigitWrong();
  struct Case {
    const std::string* digits;
    std::size_t messages;  // boxes shown by the time the end is announced: Start only
    bool record;           // pi_rec.dat written by then
  } cases[] = {{&good, 1, true}, {&wrong, 1, false}};
  for (const Case& c : cases) {
    VerifyFixture f(c.digits);
    int ended = 0;
    f.shell.SetRunEnded([&] {
      ++ended;
      EXPECT_EQ(f.view.messages.size(), c.messages);
      EXPECT_EQ(f.RecordExists(), c.record);
    });
    f.shell.Start();
    f.shell.Calculate();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(f.view.messages.size(), 2u);  // and then the Finish or ERROR box
  }

  // Nothing started, nothing announced.
  VerifyFixture cancelled(&good);
  int ended = 0;
  cancelled.shell.SetRunEnded([&] { ++ended; });
  cancelled.view.size = 0;
  cancelled.shell.Calculate();
  EXPECT_EQ(ended, 0);
}

// Turned off, the digits are taken as written, but the time of a run whose
// digits nobody checked never enters the record the programs share.
TEST(ShellVerification, TurnedOffTheDigitsAreTakenAsWrittenAndTheTimeIsNotRecorded) {
  const std::string wrong = OneDigitWrong();
  for (const bool recordBefore : {false, true}) {
    SCOPED_TRACE(recordBefore ? "over a record" : "no record");
    VerifyFixture f(&wrong);
    BestTimes stored{};
    stored[0] = 50000;
    if (recordBefore) {
      ASSERT_TRUE(SaveBestTimes(stored, RecordPath(f.dir.Path())).Ok());
    }
    f.shell.SetVerification(false);
    f.shell.Start();
    // A run of 1.234 s, better than the stored time.
    f.run = [&f, inner = f.run](std::int32_t s, std::uint32_t t) {
      f.platform.tick += 1234;
      return inner(s, t);
    };
    f.shell.Calculate();
    EXPECT_EQ(f.shell.LastResult(), 0);
    EXPECT_FALSE(f.shell.Verified());
    EXPECT_EQ(f.RecordExists(), recordBefore);
    if (recordBefore) {
      BestTimes after{};
      ASSERT_TRUE(LoadBestTimes(after, RecordPath(f.dir.Path())).Ok());
      EXPECT_EQ(after, stored);
    }
    EXPECT_NE(f.log.Text().find("The time was not recorded: the digits were not checked.\n"), std::string::npos)
        << f.log.Text();
  }
}

}  // namespace
}  // namespace quillion
