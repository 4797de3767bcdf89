#include "cli/options.h"

#include <cctype>
#include <cstring>

#include "app/size_table.h"

namespace quillion::cli {
namespace {

constexpr std::uint64_t kLargestMemory = std::uint64_t{1} << 48;

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Digits only, no sign; nothing on overflow past limit.
std::optional<std::uint64_t> ParseDigits(std::string_view s, std::uint64_t limit) {
  if (s.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (value > (limit - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// The value of an option that takes one: "--long VALUE", "--long=VALUE",
// "-S VALUE" or "-SVALUE" (short may be null). Nothing when argv[i] is not
// this option; given is false when the value is missing. Moves i past a
// separate value.
struct OptionText {
  bool given = false;
  std::string_view text;
};
std::optional<OptionText> OptionValue(int argc, const char* const* argv, int& i, std::string_view longName,
                                      const char* shortName) {
  const std::string_view arg = argv[i];
  if (arg.size() > longName.size() && arg.substr(0, longName.size()) == longName && arg[longName.size()] == '=') {
    return OptionText{true, arg.substr(longName.size() + 1)};
  }
  if (shortName != nullptr && arg.size() > 2 && arg.substr(0, 2) == shortName) {
    return OptionText{true, arg.substr(2)};
  }
  if (arg != longName && (shortName == nullptr || arg != shortName)) return std::nullopt;
  if (i + 1 >= argc) return OptionText{};
  return OptionText{true, argv[++i]};
}

}  // namespace

std::optional<std::uint64_t> ParseMemoryBytes(std::string_view text) {
  text = Trim(text);
  std::uint64_t multiplier = 1;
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
    if (multiplier != 1) text.remove_suffix(1);
  }
  const auto count = ParseDigits(text, kLargestMemory / multiplier);
  if (!count || *count == 0) return std::nullopt;
  return *count * multiplier;
}

ParseResult ParseCommandLine(int argc, const char* const* argv) {
  ParseResult result;
  bool sizeGiven = false;
  bool stressOnly = false;  // an option that only a stress run takes was given
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // The value of "--name VALUE" or "--name=VALUE"; nothing when arg is not --name.
    std::string_view value;
    const auto valueOf = [&](std::string_view name) -> bool {
      if (arg == name) {
        if (i + 1 >= argc) return false;
        value = argv[++i];
        return true;
      }
      if (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=') {
        value = arg.substr(name.size() + 1);
        return true;
      }
      return false;
    };
    StressPlan& plan = result.options.stressPlan;
    if (arg == "--stress") {
      result.options.stress = true;
    } else if (arg == "--keep-going") {
      plan.keepGoing = stressOnly = true;
    } else if (arg == "--info") {
      result.options.action = Options::Action::Info;
    } else if (valueOf("--cpu")) {
      const auto cpus = ParseCpuList(value);
      if (!cpus) {
        result.error = "invalid CPU list '" + std::string(value) + "' (as 0 or 0,2 or 0-3)";
        return result;
      }
      plan.cpus = *cpus;
    } else if (valueOf("--loops")) {
      plan.loops = ParseLoopCount(value);
      stressOnly = true;
      if (!plan.loops) {
        result.error = "invalid loop count '" + std::string(value) + "'";
        return result;
      }
    } else if (valueOf("--duration")) {
      plan.duration = ParseDuration(value);
      stressOnly = true;
      if (!plan.duration) {
        result.error = "invalid duration '" + std::string(value) + "' (as 90s, 30m or 2h)";
        return result;
      }
    } else if (valueOf("--log")) {
      if (value.empty()) {
        result.error = "--log needs a file name";
        return result;
      }
      result.options.logPath = std::string(value);
      stressOnly = true;
    } else if (arg == "--cpu" || arg == "--loops" || arg == "--duration" || arg == "--log") {
      result.error = std::string(arg) + " needs a value";
      return result;
    } else if (arg == "--help" || arg == "-h") {
      result.options.action = Options::Action::Help;
    } else if (arg == "--version") {
      result.options.action = Options::Action::Version;
    } else if (arg == "--no-verify") {
      result.options.verify = false;
    } else if (arg == "--json") {
      result.options.json = true;
    } else if (arg == "--table") {
      result.options.action = Options::Action::Table;
    } else if (const auto memory = OptionValue(argc, argv, i, "--memory", nullptr)) {
      if (!memory->given) {
        result.error = "--memory needs a byte count";
        return result;
      }
      result.options.memoryBytes = ParseMemoryBytes(memory->text);
      if (!result.options.memoryBytes) {
        result.error = "invalid memory size '" + std::string(memory->text) +
                       "' (a positive byte count, optionally with K, M or G)";
        return result;
      }
    } else if (const auto directory = OptionValue(argc, argv, i, "--directory", "-C")) {
      if (!directory->given || directory->text.empty()) {
        result.error = "-C (--directory) needs a directory";
        return result;
      }
      result.options.directory = std::string(directory->text);
    } else if (!arg.empty() && arg[0] == '-') {
      result.error = "unknown option '" + std::string(arg) + "'";
      return result;
    } else if (sizeGiven) {
      result.error = "unexpected argument '" + std::string(arg) + "'";
      return result;
    } else {
      const auto size = FindSizeByLabel(arg);
      if (!size) {
        result.error = "unknown size '" + std::string(arg) + "'";
        return result;
      }
      result.options.size = *size;
      sizeGiven = true;
    }
  }
  if (stressOnly && !result.options.stress) {
    result.error = "--loops, --duration, --keep-going and --log go with --stress";
    return result;
  }
  if (result.options.stress && !result.options.verify) {
    result.error = "--stress checks every loop; it does not go with --no-verify";
    return result;
  }
  if (result.options.stress && !sizeGiven) result.options.size = 25;
  result.ok = true;
  return result;
}

std::string UsageText(std::string_view program) {
  std::string text = "Usage: ";
  text += program;
  text +=
      " [-C DIR] [SIZE] [--memory BYTES] [--no-verify] [--json]\n"
      "                    [--cpu LIST]\n"
      "       ";
  text += program;
  text +=
      " [-C DIR] --stress [SIZE] [--loops N] [--duration D]\n"
      "                    [--keep-going] [--cpu LIST] [--log FILE] [--memory BYTES]\n"
      "                    [--json]\n"
      "       ";
  text += program;
  text +=
      " [-C DIR] --table | --info | --help | --version\n"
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
      "each loop a full, checked run, and prints one line per loop and a summary.\n"
      "  --loops N       stop after N loops\n"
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
      "  1  the run was stopped or failed, or --table could not read pi_rec.dat\n"
      "  2  bad arguments; nothing was touched\n"
      "  3  (--stress) a result was wrong: digits, a rounding or a convergence check\n";
  return text;
}

}  // namespace quillion::cli
