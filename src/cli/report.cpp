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

}  // namespace

std::string JsonReport(const RunSummary& summary, const RunReport& report) {
  std::string_view label = SizeLabel(summary.size);
  while (!label.empty() && label.front() == ' ') label.remove_prefix(1);
  std::string json = "{\"size\":" + Quoted(label);
  json += ",\"decimals\":" + std::to_string(std::uint64_t{1} << summary.size);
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
  json += ",\"exit_status\":" + std::to_string(summary.exitStatus) + "}";
  return json;
}

}  // namespace quillion::cli
