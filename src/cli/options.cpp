/*
 * Turns quillion-cli's argument vector into Options, or into the first error met. ParseCommandLine
 * walks argv once, and FindOption matches each argument against the kOptions table. An option
 * takes its value in one of three ways: after "=", attached to its short name, or as the next
 * argument. Each entry's apply function then stores that value or returns an error text. An
 * argument that matches no option and does not begin with '-' is read as the one size label. Once
 * every argument is read, Disagreement checks how the options combine, and a stress run without a
 * size gets size 25. UsageText builds the help text printed for --help and after a refused command
 * line.
 */
#include "cli/options.h"

#include <cctype>
#include <cstring>

#include "app/size_table.h"

namespace quillion::cli {
namespace {

// Upper bound for ParseMemoryBytes. It is divided by the suffix's multiplier before the digits are
// read, so the product never passes 2^48 bytes; with G the count may be at most 2^18 = 262144.
constexpr std::uint64_t kLargestMemory = std::uint64_t{1} << 48;

// Whitespace is dropped from both ends, so " 4M " reads as "4M". The cast to unsigned char keeps
// isspace defined for bytes above 127.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Digits only, no sign; nothing on overflow past limit.
std::optional<std::uint64_t> ParseDigits(std::string_view s, std::uint64_t limit) {
  // An empty string is refused, so a suffix with no digits, as in "K", fails here.
  if (s.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // The overflow test value * 10 + digit <= limit is rearranged as value <= (limit - digit) /
    // 10. With limit 100 and value 10, digit 0 passes since 10 is not above 100 / 10 = 10, but
    // digit 1 fails since 10 > 99 / 10 = 9. In the uses shown, limit is at least 2^18, so limit -
    // digit cannot wrap.
    if (value > (limit - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// One option of the command line: its names, whether it takes a value
// ("--name VALUE", "--name=VALUE", "-S VALUE", "-SVALUE"), what it sets, and
// the text of a value left out.
struct OptionEntry {
  std::string_view longName;
  std::string_view shortName;  // empty when it has none
  // Without a value, FindOption matches the option only on its exact long or short name, so
  // "--json=1" is an unknown option.
  bool takesValue;
  bool stressOnly;             // goes only with --stress
  std::string_view missing;    // the error when the value is left out
  // Applies the option with its value; an error text, or empty.
  std::string (*apply)(Options& options, std::string_view value);
};

// ParseCpuList only checks the form of the list. Whether each CPU exists and may be used is
// checked later, against AllowedCpus, in RefusedArguments.
std::string SetCpus(Options& o, std::string_view value) {
  const auto cpus = ParseCpuList(value);
  if (!cpus) return "invalid CPU list '" + std::string(value) + "' (as 0 or 0,2 or 0-3)";
  o.stressPlan.cpus = *cpus;
  return {};
}

std::string SetLoops(Options& o, std::string_view value) {
  // A refused count is stored as empty. This does no harm, because the returned error ends
  // parsing. Given twice, the last value wins.
  o.stressPlan.loops = ParseLoopCount(value);
  return o.stressPlan.loops ? std::string() : "invalid loop count '" + std::string(value) + "'";
}

std::string SetDuration(Options& o, std::string_view value) {
  o.stressPlan.duration = ParseDuration(value);
  return o.stressPlan.duration ? std::string() : "invalid duration '" + std::string(value) + "' (as 90s, 30m or 2h)";
}

std::string SetLog(Options& o, std::string_view value) {
  // "--log=" reaches here with an empty value. A bare "--log" as the last argument gets the
  // entry's missing text instead.
  if (value.empty()) return "--log needs a file name";
  o.logPath = std::string(value);
  return {};
}

std::string SetMemory(Options& o, std::string_view value) {
  // The parse result is stored before it is tested, so on failure memoryBytes is left empty
  // alongside the error.
  o.memoryBytes = ParseMemoryBytes(value);
  if (o.memoryBytes) return {};
  return "invalid memory size '" + std::string(value) + "' (a positive byte count, optionally with K, M or G)";
}

std::string SetDirectory(Options& o, std::string_view value) {
  // Reached with an empty value from "--directory=" or from "-C" followed by an empty argument.
  if (value.empty()) return "-C (--directory) needs a directory";
  o.directory = std::string(value);
  return {};
}

// FindOption returns the first entry that matches. Options that set action overwrite one another,
// so the last of --table, --info, --help and --version wins. Only --help and --directory have
// short names.
constexpr OptionEntry kOptions[] = {
    {"--stress", "", false, false, "", [](Options& o, std::string_view) { o.stress = true; return std::string(); }},
    {"--keep-going", "", false, true, "",
     [](Options& o, std::string_view) { o.stressPlan.keepGoing = true; return std::string(); }},
    {"--parallel", "", false, true, "",
     [](Options& o, std::string_view) { o.stressPlan.parallel = true; return std::string(); }},
    {"--info", "", false, false, "",
     [](Options& o, std::string_view) { o.action = Options::Action::Info; return std::string(); }},
    {"--help", "-h", false, false, "",
     [](Options& o, std::string_view) { o.action = Options::Action::Help; return std::string(); }},
    {"--version", "", false, false, "",
     [](Options& o, std::string_view) { o.action = Options::Action::Version; return std::string(); }},
    {"--no-verify", "", false, false, "", [](Options& o, std::string_view) { o.verify = false; return std::string(); }},
    {"--json", "", false, false, "", [](Options& o, std::string_view) { o.json = true; return std::string(); }},
    {"--table", "", false, false, "",
     [](Options& o, std::string_view) { o.action = Options::Action::Table; return std::string(); }},
    {"--cpu", "", true, false, "--cpu needs a value", SetCpus},
    {"--loops", "", true, true, "--loops needs a value", SetLoops},
    {"--duration", "", true, true, "--duration needs a value", SetDuration},
    {"--log", "", true, true, "--log needs a value", SetLog},
    {"--memory", "", true, false, "--memory needs a byte count", SetMemory},
    {"--directory", "-C", true, false, "-C (--directory) needs a directory", SetDirectory},
};

// The option argv[i] names, with its value (moving i past a separate one);
// nothing when it names none. value is empty and missing set when the value
// is left out.
const OptionEntry* FindOption(int argc, const char* const* argv, int& i, std::string_view& value, bool& missing) {
  // The argument is read as given; i moves only when the value is the next argument.
  const std::string_view arg = argv[i];
  missing = false;
  for (const OptionEntry& entry : kOptions) {
    if (!entry.takesValue) {
      if (arg == entry.longName || (!entry.shortName.empty() && arg == entry.shortName)) return &entry;
      continue;
    }
    const std::string_view name = entry.longName;
    // The '=' must follow the full long name: "--cpu=0-3" gives "0-3", while "--cpus" matches
    // nothing in this branch.
    if (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=') {
      value = arg.substr(name.size() + 1);
      return &entry;
    }
    const std::string_view shortName = entry.shortName;
    // A short name with text attached, as "-C/tmp", takes everything after the short name as its
    // value.
    if (!shortName.empty() && arg.size() > shortName.size() && arg.substr(0, shortName.size()) == shortName) {
      value = arg.substr(shortName.size());
      return &entry;
    }
    // An exact name takes the next argument as its value, whatever it holds: "--log --json" makes
    // "--json" the log path.
    if (arg != name && (shortName.empty() || arg != shortName)) continue;
    // On the last argument nothing follows, so missing is set, value is left empty and i does not
    // move.
    missing = i + 1 >= argc;
    if (!missing) value = argv[++i];
    return &entry;
  }
  // Matches nothing. The caller decides between an unknown option and a size.
  return nullptr;
}

// What the options say together, once all are read; empty when they agree.
std::string Disagreement(const Options& options, bool stressOnly) {
  // stressOnly is gathered over the whole command line, so "--loops 3 --stress" is accepted just
  // as "--stress --loops 3" is.
  if (stressOnly && !options.stress) return "--loops, --duration, --keep-going, --parallel and --log go with --stress";
  if (options.stress && !options.verify) return "--stress checks every loop; it does not go with --no-verify";
  return {};
}

}  // namespace

std::optional<std::uint64_t> ParseMemoryBytes(std::string_view text) {
  text = Trim(text);
  std::uint64_t multiplier = 1;
  // A trailing B is dropped only after K, M or G: "4KB" reads as "4K". "512B" keeps its B, and
  // ParseDigits then refuses it.
  if (!text.empty() && (text.back() == 'B' || text.back() == 'b') && text.size() >= 2 &&
      std::strchr("KkMmGg", text[text.size() - 2]) != nullptr) {
    text.remove_suffix(1);
  }
  if (!text.empty()) {
    switch (text.back()) {
      case 'K': case 'k': multiplier = 1ULL << 10; break;
      case 'M': case 'm': multiplier = 1ULL << 20; break;
      case 'G': case 'g': multiplier = 1ULL << 30; break;
      default: break;
    }
    // Only a recognized suffix is removed; a plain "4096" keeps its last digit.
    if (multiplier != 1) text.remove_suffix(1);
  }
  // "256G" is read against a limit of 2^48 / 2^30 = 262144 and gives 2^38 bytes. "300000G" is over
  // that limit and refused.
  const auto count = ParseDigits(text, kLargestMemory / multiplier);
  // Zero is refused in any unit, so "0K" is refused too.
  if (!count || *count == 0) return std::nullopt;
  return *count * multiplier;
}

ParseResult ParseCommandLine(int argc, const char* const* argv) {
  ParseResult result;
  bool sizeGiven = false;
  bool stressOnly = false;  // an option that only a stress run takes was given
  // Starts at 1, past the program name.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    std::string_view value;
    bool missing = false;
    // FindOption may move i past a value given as a separate argument, so the loop's ++i then
    // lands on the argument after that value.
    if (const OptionEntry* entry = FindOption(argc, argv, i, value, missing)) {
      result.error = missing ? std::string(entry->missing) : entry->apply(result.options, value);
      if (!result.error.empty()) return result;
      stressOnly = stressOnly || entry->stressOnly;
    } else if (!arg.empty() && arg[0] == '-') {
      result.error = "unknown option '" + std::string(arg) + "'";
      return result;
    } else if (sizeGiven) {
      result.error = "unexpected argument '" + std::string(arg) + "'";
      return result;
    } else if (const auto size = FindSizeByLabel(arg)) {
      result.options.size = *size;
      sizeGiven = true;
    } else {
      result.error = "unknown size '" + std::string(arg) + "'";
      return result;
    }
  }
  // Checked only after every argument has been read, since the stress flag may come last.
  result.error = Disagreement(result.options, stressOnly);
  if (!result.error.empty()) return result;
  // size is a power of two of decimals: 25 gives 2^25, the 32M of the usage text, while the
  // default of 20 stays at 1M for a single run.
  if (result.options.stress && !sizeGiven) result.options.size = 25;
  // ok is set only here, after every refusal has returned early.
  result.ok = true;
  return result;
}

// What follows the usage lines: the sizes, the options, the stress run, the
// stop signals and the exit statuses.
constexpr const char kUsageBody[] =
    "\n"
    "Computes pi to SIZE decimals in the current directory (or DIR) and writes\n"
    "them to pi_data.txt; the best time of each size is kept in pi_rec.dat.\n"
    "\n"
    "SIZE is one of 16K 32K 64K 128K 256K 512K 1M 2M 4M 8M 16M 32M (default 1M).\n"
    "\n"
    "  -C, --directory DIR\n"
    "                  work in DIR instead of the current directory: the run,\n"
    "                  pi_data.txt and pi_rec.dat are there\n"
    "  --memory BYTES  act as if the machine had BYTES of physical memory (suffixes\n"
    "                  K, M, G are powers of 1024); less memory moves products out\n"
    "                  of core, into the scratch files\n"
    "  --no-verify     do not check the digits against the known value of pi; the\n"
    "                  time is then not recorded in pi_rec.dat\n"
    "  --json          print a one-line JSON report of the run at the end\n"
    "  --cpu LIST      run on these logical CPUs only (0, 0,2, 0-3); a stress run\n"
    "                  runs loop k on the k-th of them in turn\n"
    "  --table         print the table of best times and exit\n"
    "  --info          print the processor, memory, kernel, instruction set and\n"
    "                  build, and exit\n"
    "  --help          print this help and exit\n"
    "  --version       print the version and exit\n"
    "\n"
    "Stability test: --stress repeats the calculation (32M unless SIZE is given),\n"
    "each loop a full, checked run, and prints one line per loop (with the CPU's\n"
    "clock and temperature where the machine tells them) and a summary.\n"
    "  --parallel      one copy on each CPU (of --cpu, else every one allowed) at\n"
    "                  once, each in a directory of its own, sharing the memory;\n"
    "                  its loops are not best times and leave pi_rec.dat alone\n"
    "  --loops N       stop after N loops (of each copy)\n"
    "  --duration D    start no loop after D (90s, 30m, 2h) has passed\n"
    "  --keep-going    count wrong results and go on instead of stopping at the\n"
    "                  first one\n"
    "  --log FILE      append timestamped lines to FILE: the machine, the command\n"
    "                  line, every loop and the summary, each written at once\n"
    "\n"
    "Ctrl-C, SIGTERM, SIGHUP (a closed terminal), SIGQUIT, SIGPIPE or a closed\n"
    "output (as under 'quillion-cli 1M | head') stop a run at its next block\n"
    "transfer: its work files are removed, pi_data.txt and pi_rec.dat are left as\n"
    "they were. A file-size limit ends the run with an ERROR.\n"
    "\n"
    "Exit status:\n"
    "  0  the digits were written (and found correct), or every loop of --stress\n"
    "     was right, or the table, information, help or version was printed\n"
    "  1  the run was stopped or failed, --table could not read pi_rec.dat, or\n"
    "     the output could not be written\n"
    "  2  bad arguments; nothing was touched\n"
    "  3  (--stress) a result was wrong: digits, a rounding or a convergence check\n";

// Three usage forms, with the program name inserted, come before kUsageBody. Their continuation
// lines are indented with spaces so they line up under the options.
std::string UsageText(std::string_view program) {
  const std::string name(program);
  return "Usage: " + name +
         " [-C DIR] [SIZE] [--memory BYTES] [--no-verify] [--json]\n"
         "                    [--cpu LIST]\n"
         "       " +
         name +
         " [-C DIR] --stress [SIZE] [--parallel] [--loops N]\n"
         "                    [--duration D] [--keep-going] [--cpu LIST] [--log FILE]\n"
         "                    [--memory BYTES] [--json]\n"
         "       " +
         name + " [-C DIR] --table | --info | --help | --version\n" + kUsageBody;
}

}  // namespace quillion::cli
