// The one-line JSON report that quillion-cli --json prints at the end.
#pragma once

#include <cstdint>
#include <string>

#include "app/machine_info.h"
#include "calc/driver.h"
#include "cli/stress.h"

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
// With machine given, "machine":{...} (see MachineJson) comes before "exit_status".
std::string JsonReport(const RunSummary& summary, const RunReport& report, const MachineInfo* machine = nullptr);

// {"processor":...,"logical_cpus":...,"memory_bytes":...,"available_bytes":...,
// "kernel":...,"instruction_set":...,"compiler":...,"build":...}
std::string MachineJson(const MachineInfo& machine);

// The report at the end of a stress run:
// {"stress":true,"size":"4M","loops":12,"errors":[{"loop":3,"cpu":1,
// "kind":"not exact in round","error":"NOT EXACT IN ROUND"}],"loop_ms":[...],
// "fastest_ms":...,"median_ms":...,"slowest_ms":...,"ended":"...",
// "machine":{...},"exit_status":3}; with perCpu (a --parallel run), a
// "per_cpu" list of each CPU's loops, errors and times before "ended".
std::string StressJsonReport(std::int32_t size, const StressTally& tally, std::string_view ending,
                             const MachineInfo& machine, int exitStatus, bool perCpu = false);

}  // namespace quillion::cli
