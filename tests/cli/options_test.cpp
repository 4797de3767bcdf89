/*
 * Checks the quillion-cli command-line parser. ParseMemoryBytes turns a --memory text into bytes,
 * ParseCommandLine turns argv into Options or a refusal with a non-empty error, and UsageText
 * gives the help. A size is held as the base-2 logarithm of the digit count, so 16K is 14 and 4M
 * is 22.
 */
#include <gtest/gtest.h>

#include <vector>

#include "cli/options.h"

namespace quillion::cli {
namespace {

// A number with an optional K, M or G suffix in either case, and an optional trailing B, gives
// bytes; zero, signs, fractions and unknown or bare suffixes are refused. The largest accepted is
// 262144G, 2^18 times 2^30 = 2^48 bytes; one G more is refused, as is 2^64, which does not fit in
// 64 bits.
TEST(MemoryBytes, SuffixesAndRefusals) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> bytes;
  } cases[] = {
      {"1", 1},
      {"134217728", 134217728},
      {"128M", 128ULL << 20},
      {"128m", 128ULL << 20},
      {"64K", 64ULL << 10},
      {"2G", 2ULL << 30},
      {"2GB", 2ULL << 30},
      {"262144G", 1ULL << 48},
      {"262145G", std::nullopt},
      {"0", std::nullopt},
      {"0M", std::nullopt},
      {"-5", std::nullopt},
      {"+5", std::nullopt},
      {"", std::nullopt},
      {"M", std::nullopt},
      {"12X", std::nullopt},
      {"1.5G", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"18446744073709551616", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseMemoryBytes(c.text), c.bytes) << c.text;
}

// Takes the list by value and puts the program name in front as argv[0], so each test passes only
// the options.
ParseResult Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "quillion-cli");
  return ParseCommandLine(static_cast<int>(args.size()), args.data());
}

// With no arguments the run calculates 1M (size 20) with no memory set; the size and --memory may
// come in either order.
TEST(CommandLine, ActionsSizeAndMemory) {
  auto r = Parse({});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.options.action, Options::Action::Calculate);
  EXPECT_EQ(r.options.size, 20);
  EXPECT_FALSE(r.options.memoryBytes);

  r = Parse({"4m", "--memory", "128M"});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.options.size, 22);
  EXPECT_EQ(r.options.memoryBytes, 128ULL << 20);

  r = Parse({"--memory=1G", "16K"});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.options.size, 14);
  EXPECT_EQ(r.options.memoryBytes, 1ULL << 30);

  // Read from a parse that named neither option, so these are the defaults.
  EXPECT_TRUE(r.options.verify);
  EXPECT_FALSE(r.options.json);
  r = Parse({"--no-verify", "--json"});
  ASSERT_TRUE(r.ok);
  EXPECT_FALSE(r.options.verify);
  EXPECT_TRUE(r.options.json);

  EXPECT_EQ(Parse({"--table"}).options.action, Options::Action::Table);
  EXPECT_EQ(Parse({"--help"}).options.action, Options::Action::Help);
  EXPECT_EQ(Parse({"--version"}).options.action, Options::Action::Version);
}

// A value after -C is taken as the directory even when it starts with a dash, and spaces in it are
// kept.
TEST(CommandLine, DirectoryInEveryForm) {
  struct Case {
    std::vector<const char*> args;
    const char* directory;
  } cases[] = {
      {{"-C", "/tmp/run"}, "/tmp/run"},
      {{"-C/tmp/run", "16K"}, "/tmp/run"},
      {{"--directory", "runs"}, "runs"},
      {{"--table", "--directory=runs dir"}, "runs dir"},
      {{"16K", "-C", "-odd-name"}, "-odd-name"},
  };
  for (const Case& c : cases) {
    const auto r = Parse(c.args);
    ASSERT_TRUE(r.ok) << c.args[0] << ": " << r.error;
    EXPECT_EQ(r.options.directory, c.directory) << c.args[0];
  }
  EXPECT_FALSE(Parse({"16K"}).options.directory);
}

// Refused: sizes that are not labels (5M, 1024K, 64M), a second size, options missing their value,
// an empty --directory= and names that only start like an option.
TEST(CommandLine, BadArgumentsAreRefusedWithAReason) {
  const std::vector<std::vector<const char*>> bad = {
      {"5M"}, {"1024K"}, {"64M"}, {"1M", "2M"}, {"--memory"}, {"--memory", "0"}, {"--memory", "-1"}, {"--memory", "lots"},
      {"--memory=99999999999G"}, {"--frobnicate"}, {"-x"}, {"1M", "extra"},
      {"-C"}, {"16K", "--directory"}, {"--directory="}, {"--directoryx", "d"},
  };
  for (const auto& args : bad) {
    const auto r = Parse(args);
    EXPECT_FALSE(r.ok) << args[0];
    EXPECT_FALSE(r.error.empty()) << args[0];
  }
}

// --cpu is accepted alone, but the other stress options are accepted only with --stress; 30m reads
// as 1800 seconds and a CPU list expands in order. A reversed range, a repeated CPU and zero loops
// or duration are refused.
TEST(CommandLine, StressAndCpuOptions) {
  auto r = Parse({"--stress"});
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(r.options.stress);
  EXPECT_EQ(r.options.size, 25);  // 32M unless a size is given
  EXPECT_FALSE(r.options.stressPlan.loops);
  EXPECT_FALSE(r.options.stressPlan.duration);
  EXPECT_FALSE(r.options.stressPlan.keepGoing);
  EXPECT_TRUE(r.options.stressPlan.cpus.empty());
  EXPECT_FALSE(r.options.logPath);

  r = Parse({"4M", "--stress", "--loops", "20", "--duration=30m", "--keep-going", "--cpu", "0-1,3", "--log", "s.log"});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.options.size, 22);
  EXPECT_EQ(r.options.stressPlan.loops, 20u);
  EXPECT_EQ(r.options.stressPlan.duration, std::chrono::seconds(1800));
  EXPECT_TRUE(r.options.stressPlan.keepGoing);
  EXPECT_EQ(r.options.stressPlan.cpus, (std::vector<int>{0, 1, 3}));
  EXPECT_EQ(r.options.logPath, "s.log");

  // --cpu also holds a single run.
  r = Parse({"16K", "--cpu=1"});
  ASSERT_TRUE(r.ok);
  EXPECT_FALSE(r.options.stress);
  EXPECT_EQ(r.options.stressPlan.cpus, std::vector<int>{1});
  EXPECT_EQ(Parse({"--info"}).options.action, Options::Action::Info);

  const std::vector<std::vector<const char*>> bad = {
      {"--stress", "--cpu"}, {"--stress", "--cpu", "1-0"}, {"--cpu", "0,0"}, {"--stress", "--loops", "0"},
      {"--stress", "--loops"}, {"--stress", "--loops=-1"}, {"--stress", "--duration", "10x"}, {"--stress", "--duration", "0s"},
      {"--stress", "--duration", "1d"}, {"--stress", "--log", ""}, {"--stress", "--log"}, {"--loops", "3"},
      {"--duration", "1m"}, {"--keep-going"}, {"--log", "s.log"}, {"--stress", "--no-verify"}, {"--stress", "5M"},
  };
  for (const auto& args : bad) {
    const auto result = Parse(args);
    std::string joined;
    for (const char* a : args) joined += std::string(a) + " ";
    EXPECT_FALSE(result.ok) << joined;
    EXPECT_FALSE(result.error.empty()) << joined;
  }
}

TEST(CommandLine, UsageNamesEverySizeAndFitsATerminal) {
  const std::string usage = UsageText("quillion-cli");
  for (const char* label : {"16K", "32K", "64K", "128K", "256K", "512K", "1M", "2M", "4M", "8M", "16M", "32M"}) {
    EXPECT_NE(usage.find(label), std::string::npos) << label;
  }
  // Every line within 80 columns (the text is ASCII).
  std::size_t start = 0;
  // end - start is a line's length without its newline; text after the last newline is not
  // checked.
  for (std::size_t end; (end = usage.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LE(end - start, 80u) << usage.substr(start, end - start);
  }
}

}  // namespace
}  // namespace quillion::cli
