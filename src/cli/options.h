// The command line of quillion-cli.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/stress.h"

namespace quillion::cli {

struct Options {
  enum class Action { Calculate, Table, Help, Version, Info };
  Action action = Action::Calculate;
  std::int32_t size = 20;                    // 2^size decimals; 1M by default
  std::optional<std::uint64_t> memoryBytes;  // believed physical memory
  bool verify = true;                        // check the digits against their digest
  bool json = false;                         // print a JSON report at the end
  std::optional<std::string> directory;      // -C: where the run and its files are
  bool stress = false;                       // repeat the run as a stability test (32M by default)
  StressPlan stressPlan;                     // --loops, --duration, --keep-going and --cpu
  std::optional<std::string> logPath;        // --log: the stress run's history, appended
};

struct ParseResult {
  bool ok = false;
  Options options;
  std::string error;  // what was wrong, when !ok
};

// A byte count: a plain number is bytes; a K, M or G suffix (any case, an
// optional trailing B) multiplies by 1024, 1024^2 or 1024^3. Zero, signs,
// garbage and counts above 2^48 are refused.
std::optional<std::uint64_t> ParseMemoryBytes(std::string_view text);

ParseResult ParseCommandLine(int argc, const char* const* argv);

// The usage text, naming the valid sizes.
std::string UsageText(std::string_view program);

}  // namespace quillion::cli
