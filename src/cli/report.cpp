/*
 * Builds one-line JSON texts by string concatenation, with no spaces between members. JsonReport
 * describes a single run and StressJsonReport describes a stress run. Both can embed MachineJson's
 * object. Every string value goes through Quoted, and a timing that has no OK loop behind it is
 * written as null. PerCpuJson splits a stress tally by CPU for parallel runs.
 */
#include "cli/report.h"

#include <cinttypes>
#include <cstdio>

#include "app/size_table.h"

namespace quillion::cli {
namespace {

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// [{"cpu":0,"loops":12,"errors":0,"fastest_ms":...,"median_ms":...,"slowest_ms":...},...]
std::string PerCpuJson(const StressTally& tally) {
  std::string json = "[";
  // ByCpu yields its CPUs in ascending order, so the list is ordered by CPU number.
  for (const auto& [cpu, copy] : tally.ByCpu()) {
    const auto times = copy.OkTimes();
    // A comma goes in only once something follows the opening bracket.
    json += json.size() > 1 ? "," : "";
    json += "{\"cpu\":" + std::to_string(cpu) + ",\"loops\":" + std::to_string(copy.CompletedLoops()) +
            ",\"errors\":" + std::to_string(copy.ComputationErrors()) +
            ",\"fastest_ms\":" + (times ? std::to_string(times->fastest) : std::string("null")) +
            ",\"median_ms\":" + (times ? std::to_string(times->median) : std::string("null")) +
            ",\"slowest_ms\":" + (times ? std::to_string(times->slowest) : std::string("null")) + "}";
  }
  return json + "]";
}

}  // namespace

std::string MachineJson(const MachineInfo& machine) {
  return "{\"processor\":" + Quoted(machine.processor) + ",\"logical_cpus\":" + std::to_string(machine.logicalCpus) +
         ",\"memory_bytes\":" + std::to_string(machine.totalMemory) +
         ",\"available_bytes\":" + std::to_string(machine.availableMemory) + ",\"kernel\":" + Quoted(machine.kernel) +
         ",\"instruction_set\":" + Quoted(machine.instructionSet) + ",\"compiler\":" + Quoted(machine.compiler) +
         ",\"build\":" + Quoted(machine.buildType) + "}";
}

std::string StressJsonReport(std::int32_t size, const StressTally& tally, std::string_view ending,
                             const MachineInfo& machine, int exitStatus, bool perCpu) {
  std::string json = "{\"stress\":true,\"size\":" + Quoted(TrimmedSizeLabel(size));
  json += ",\"loops\":" + std::to_string(tally.CompletedLoops());
  json += ",\"errors\":[";
  bool first = true;
  // Only computation errors are listed here; failed and stopped loops appear in loop_ms alone.
  for (const StressLoop& loop : tally.Loops()) {
    if (loop.outcome != StressLoop::Outcome::ComputationError) continue;
    json += first ? "" : ",";
    json += "{\"loop\":" + std::to_string(loop.number) + ",\"cpu\":" + std::to_string(loop.cpu) +
            ",\"kind\":" + Quoted(loop.kind ? FailureKindName(*loop.kind) : "") + ",\"error\":" + Quoted(loop.error) + "}";
    first = false;
  }
  json += "],\"loop_ms\":[";
  // Every loop is listed, stopped ones included, whereas the loops count above leaves stopped
  // loops out.
  for (std::size_t i = 0; i < tally.Loops().size(); ++i) {
    json += (i ? "," : "") + std::to_string(tally.Loops()[i].ms);
  }
  json += "]";
  const auto times = tally.OkTimes();
  json += ",\"fastest_ms\":" + (times ? std::to_string(times->fastest) : std::string("null"));
  json += ",\"median_ms\":" + (times ? std::to_string(times->median) : std::string("null"));
  json += ",\"slowest_ms\":" + (times ? std::to_string(times->slowest) : std::string("null"));
  if (perCpu) json += ",\"per_cpu\":" + PerCpuJson(tally);
  json += ",\"ended\":" + Quoted(ending);
  json += ",\"machine\":" + MachineJson(machine);
  json += ",\"exit_status\":" + std::to_string(exitStatus) + "}";
  return json;
}

std::string JsonReport(const RunSummary& summary, const RunReport& report, const MachineInfo* machine) {
  std::string json = "{\"size\":" + Quoted(TrimmedSizeLabel(summary.size));
  // size 20 gives 1 << 20 = 1048576 decimals.
  json += ",\"decimals\":" + std::to_string(std::uint64_t{1} << summary.size);
  // A run that never reached its result reports null rather than 0.
  json += ",\"elapsed_ms\":" + (summary.ran ? std::to_string(summary.elapsedMs) : std::string("null"));
  json += ",\"stages\":[";
  for (std::size_t i = 0; i < report.stages.size(); ++i) {
    if (i > 0) json += ',';
    json += "{\"stage\":" + Quoted(report.stages[i].name) +
            ",\"elapsed_ms\":" + std::to_string(report.stages[i].elapsed) + "}";
  }
  json += "],\"verified\":";
  json += summary.verified ? "true" : "false";
  json += ",\"memory\":{\"total_bytes\":" + std::to_string(report.memory.totalPhysical);
  json += ",\"available_bytes\":" + std::to_string(report.memory.availablePhysical);
  json += ",\"allocated_bytes\":" + std::to_string(report.allocatedBytes) + "}";
  // With no machine given, exit_status directly follows memory.
  if (machine) json += ",\"machine\":" + MachineJson(*machine);
  json += ",\"exit_status\":" + std::to_string(summary.exitStatus) + "}";
  return json;
}

}  // namespace quillion::cli
