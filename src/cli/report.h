// The one-line JSON report that quillion-cli --json prints at the end.
#pragma once

#include <cstdint>
#include <string>

#include "calc/driver.h"

namespace quillion::cli {

struct RunSummary {
  std::int32_t size = 0;         // 2^size decimals
  bool ran = false;              // whether the run got as far as its result
  std::uint32_t elapsedMs = 0;   // whole run, to the digit file written
  bool verified = false;
  int exitStatus = 1;
};

// {"size":"1M","decimals":1048576,"elapsed_ms":...,"stages":[{"stage":...,
// "elapsed_ms":...},...],"verified":...,"memory":{...},"exit_status":...}
std::string JsonReport(const RunSummary& summary, const RunReport& report);

}  // namespace quillion::cli
