// pi_rec.dat of any content: over a thousand damaged records (empty, cut
// short, too long, random bytes, flipped bits, extreme times) and things that
// are not files at all. Reading never fails on content, the results table
// always has its twelve lines with every time shown exactly, and a run
// afterwards leaves a whole 48-byte record that keeps every time it could read.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/best_times.h"
#include "app/shell.h"
#include "support/fake_platform.h"
#include "support/quiet_view.h"
#include "support/scratch.h"

namespace quillion {
namespace {

using Bytes = std::vector<unsigned char>;

struct Mutant {
  std::string name;
  Bytes bytes;
};

// A plausible record: a few sizes done, the rest not.
Bytes ValidRecord() {
  const std::uint32_t times[12] = {51, 120, 164, 0, 498, 1210, 2714, 0, 0, 98765, 1234567, 0};
  Bytes bytes;
  for (std::uint32_t t : times) {
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<unsigned char>(t >> (8 * k)));
  }
  return bytes;
}

Bytes RandomBytes(std::mt19937& random, std::size_t size) {
  Bytes bytes(size);
  for (auto& b : bytes) b = static_cast<unsigned char>(random());
  return bytes;
}

std::vector<Mutant> Mutants() {
  std::mt19937 random(7071);
  const Bytes valid = ValidRecord();
  std::vector<Mutant> all;
  all.push_back({"empty", {}});
  for (std::size_t size = 1; size < 48; ++size) {
    all.push_back({"first " + std::to_string(size) + " bytes", Bytes(valid.begin(), valid.begin() + size)});
  }
  for (std::size_t extra : {1u, 2u, 3u, 4u, 5u, 13u, 48u, 100u, 4096u, 65536u, 1u << 20}) {
    Bytes longer = valid;
    const Bytes tail = RandomBytes(random, extra);
    longer.insert(longer.end(), tail.begin(), tail.end());
    all.push_back({std::to_string(extra) + " bytes too many", longer});
  }
  for (int i = 0; i < 300; ++i) {
    all.push_back({"random bytes " + std::to_string(i), RandomBytes(random, random() % 200)});
  }
  for (int i = 0; i < 100; ++i) all.push_back({"random record " + std::to_string(i), RandomBytes(random, 48)});
  for (std::size_t bit = 0; bit < 48 * 8; ++bit) {
    Bytes flipped = valid;
    flipped[bit / 8] ^= static_cast<unsigned char>(1u << (bit % 8));
    all.push_back({"bit " + std::to_string(bit) + " flipped", flipped});
  }
  for (int i = 0; i < 200; ++i) {
    Bytes flipped = valid;
    const int flips = 2 + static_cast<int>(random() % 15);
    for (int k = 0; k < flips; ++k) {
      const std::size_t bit = random() % (48 * 8);
      flipped[bit / 8] ^= static_cast<unsigned char>(1u << (bit % 8));
    }
    all.push_back({std::to_string(flips) + " bits flipped, " + std::to_string(i), flipped});
  }
  for (std::size_t entry = 0; entry < 12; ++entry) {
    for (std::uint32_t t : {0u, 1u, 59999u, 3599999u, 360000000u, 360000001u, 0x80000000u, 0xFFFFFFFFu}) {
      Bytes extreme = valid;
      for (int k = 0; k < 4; ++k) extreme[4 * entry + k] = static_cast<unsigned char>(t >> (8 * k));
      all.push_back({"entry " + std::to_string(entry) + " = " + std::to_string(t), extreme});
    }
  }
  all.push_back({"all 0xFF", Bytes(48, 0xFF)});
  all.push_back({"all 0x00", Bytes(48, 0x00)});
  return all;
}

// The times a record's bytes stand for: twelve little-endian 32-bit counts,
// as many as the bytes hold whole; the rest 0.
// The times the bytes hold; an entry of more than 100 hours is not a time
// this program makes and reads as not calculated.
BestTimes Decode(const Bytes& bytes) {
  BestTimes times{};
  for (std::size_t i = 0; i < 12 && 4 * i + 4 <= bytes.size(); ++i) {
    const std::uint32_t t =
        bytes[4 * i] | bytes[4 * i + 1] << 8 | bytes[4 * i + 2] << 16 | std::uint32_t{bytes[4 * i + 3]} << 24;
    times[i] = t <= 360000000u ? t : 0;
  }
  return times;
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Checks that the table has one line per size in order, each showing its time
// exactly: "- Not calculated.   [label]" for 0, else hours (three digits at
// least), minutes, seconds and milliseconds that add up to the time.
::testing::AssertionResult TableShows(std::string_view text, const BestTimes& times) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < 12; ++i) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) return ::testing::AssertionFailure() << "line " << i << " missing:\n" << text;
    const std::string line(text.substr(start, end - start));
    start = end + 1;
    std::string label = "[";
    label += SizeTable[i].label;
    label += ']';
    if (times[i] == 0) {
      if (line != "- Not calculated.   " + label) return ::testing::AssertionFailure() << "line " << i << ": " << line;
      continue;
    }
    // "+ " hours "h " MM "m " SS "." mmm "s  " label: 15 characters from the
    // end of the hours to the label.
    unsigned h = 0, m = 0, s = 0, ms = 0;
    int hoursEnd = 0, labelStart = 0;
    const bool parsed = std::sscanf(line.c_str(), "+ %u%nh %2um %2u.%3us  %n", &h, &hoursEnd, &m, &s, &ms,
                                    &labelStart) == 4 &&
                        labelStart > 0;
    if (!parsed || hoursEnd - 2 < 3 || labelStart - hoursEnd != 15 ||
        line.substr(static_cast<std::size_t>(labelStart)) != label) {
      return ::testing::AssertionFailure() << "line " << i << " malformed: " << line;
    }
    const std::uint64_t shown = std::uint64_t{h} * 3600000 + m * 60000u + s * 1000u + ms;
    if (m >= 60 || s >= 60 || shown != times[i]) {
      return ::testing::AssertionFailure() << "line " << i << " shows " << shown << " for " << times[i] << ": " << line;
    }
  }
  if (start != text.size()) return ::testing::AssertionFailure() << "more than twelve lines:\n" << text;
  return ::testing::AssertionSuccess();
}

using testing::QuietView;

// A shell over a directory whose run takes `elapsed` milliseconds and succeeds.
struct ShellOver {
  // The run writes no digits; they are taken as correct.
  explicit ShellOver(const std::string& directory) : directory(directory) {
    shell.SetDigitCheck([](const std::string&, std::int32_t, std::string&) { return VerifyResult::Correct; });
  }
  std::string directory;
  testing::FakePlatform platform;
  ProgressLog log;
  QuietView view;
  std::uint32_t elapsed = 1;
  Shell shell{platform, log, view,
              [this](const RunRequest&) {
                platform.tick += elapsed;
                return RunOutcome::Finished();
              },
              directory};
};

TEST(RecordFuzz, AnyContentReadsAsTheTimesItHoldsAndShowsThemExactly) {
  const std::vector<Mutant> mutants = Mutants();
  ASSERT_GE(mutants.size(), 1000u);
  testing::ScratchDir dir;
  const std::string path = RecordPath(dir.Path());
  for (const Mutant& m : mutants) {
    SCOPED_TRACE(m.name);
    WriteBytes(path, m.bytes);
    BestTimes times{};
    const RecordStatus status = LoadBestTimes(times, path);
    ASSERT_TRUE(status.Ok()) << status.error;
    EXPECT_EQ(status.bytes, std::min<std::size_t>(m.bytes.size(), 48));
    ASSERT_EQ(times, Decode(m.bytes));
    ProgressLog log;
    BuildResultsTable(log, times);
    ASSERT_TRUE(TableShows(log.Text(), times));
    EXPECT_EQ(ReadBytes(path), m.bytes);  // reading never changes the record
  }
}

// A run of some size over a damaged record: the record becomes a whole one of
// 48 bytes that keeps every time the damaged one held and has the run's time
// where it is better.
TEST(RecordFuzz, ARunReplacesADamagedRecordWithAWholeOne) {
  const std::vector<Mutant> mutants = Mutants();
  for (std::size_t i = 0; i < mutants.size(); i += 7) {
    const Mutant& m = mutants[i];
    SCOPED_TRACE(m.name);
    testing::ScratchDir dir;
    WriteBytes(RecordPath(dir.Path()), m.bytes);
    ShellOver f(dir.Path());
    f.view.size = kSmallestSize + static_cast<std::int32_t>(i % 12);
    f.elapsed = 1000 + static_cast<std::uint32_t>(i) * 997;
    f.shell.Start();
    ASSERT_TRUE(TableShows(f.log.Text(), Decode(m.bytes)));
    f.shell.Calculate();
    ASSERT_EQ(f.shell.LastResult(), 0);

    BestTimes expected = Decode(m.bytes);
    std::uint32_t& entry = expected[i % 12];
    if (entry == 0 || f.elapsed < entry) entry = f.elapsed;
    const Bytes saved = ReadBytes(RecordPath(dir.Path()));
    ASSERT_EQ(saved.size(), 48u);
    EXPECT_EQ(Decode(saved), expected);
    EXPECT_TRUE(TableShows(f.log.Text(), expected));
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"pi_rec.dat"});
  }
}

// Things in the place of the record that are not a record: each gives a
// clear reason or reads as no record, the times stay as they were, the table
// has its twelve lines, and a run afterwards still ends well.
TEST(RecordFuzz, NotAFileGivesAReasonAndATable) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> make;
    bool reported;  // whether reading says why it could not
  } cases[] = {
      {"a directory", [](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0755), 0); }, true},
      {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, true},
      {"a socket",
       [](const std::string& p) {
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         ASSERT_LT(p.size(), sizeof address.sun_path);
         p.copy(address.sun_path, p.size());
         ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         ::close(fd);
       },
       true},
      {"a link to itself", [](const std::string& p) { ASSERT_EQ(::symlink("pi_rec.dat", p.c_str()), 0); }, true},
      {"a link to nothing", [](const std::string& p) { ASSERT_EQ(::symlink("nowhere", p.c_str()), 0); }, false},
      {"a link to the directory", [](const std::string& p) { ASSERT_EQ(::symlink(".", p.c_str()), 0); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScratchDir dir;
    const std::string path = RecordPath(dir.Path());
    c.make(path);
    BestTimes times{};
    times[3] = 4242;  // a time read earlier stays
    const RecordStatus status = LoadBestTimes(times, path);
    EXPECT_EQ(!status.Ok(), c.reported) << status.error;
    if (!status.Ok()) {
      EXPECT_EQ(status.error.rfind("Cannot read " + path + ": ", 0), 0u) << status.error;
    }
    BestTimes expected{};
    expected[3] = 4242;
    EXPECT_EQ(times, expected);
    ProgressLog log;
    BuildResultsTable(log, times);
    EXPECT_TRUE(TableShows(log.Text(), times));

    ShellOver f(dir.Path());
    f.shell.Start();
    const std::string shown(f.log.Text());
    EXPECT_TRUE(TableShows(shown.substr(0, 12 * 28), BestTimes{}));
    // Under the table, why the record could not be read, when it could not.
    EXPECT_EQ(shown.find("\nThe best times cannot be read: " + status.error + "\n") != std::string::npos, c.reported)
        << shown;
    f.shell.Calculate();
    EXPECT_EQ(f.shell.LastResult(), 0);
    BestTimes afterRun{};
    afterRun[0] = 1;
    EXPECT_TRUE(TableShows(f.log.Text().substr(0, 12 * 28), afterRun)) << f.log.Text();
  }
}

}  // namespace
}  // namespace quillion
