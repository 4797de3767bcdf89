/*
 * Checks the JSON that JsonReport builds from a RunSummary and a RunReport: the key order, the
 * size label and digit count taken from the size (20 gives 1M and 1048576), the stages in order,
 * and the memory figures.
 */
#include <gtest/gtest.h>

#include "cli/report.h"

namespace quillion::cli {
namespace {

TEST(JsonReport, AFinishedRun) {
  RunReport report;
  report.memory = {6442450944ULL, 4000000000ULL};
  report.allocatedBytes = 8388648;
  report.stages = {{"The Initial value", 52}, {"Loop 1", 172}};
  RunSummary summary{20, true, 2142, true, 0};
  EXPECT_EQ(JsonReport(summary, report),
            "{\"size\":\"1M\",\"decimals\":1048576,\"elapsed_ms\":2142,\"stages\":["
            "{\"stage\":\"The Initial value\",\"elapsed_ms\":52},{\"stage\":\"Loop 1\",\"elapsed_ms\":172}],"
            "\"verified\":true,\"memory\":{\"total_bytes\":6442450944,\"available_bytes\":4000000000,"
            "\"allocated_bytes\":8388648},\"exit_status\":0}");
}

TEST(JsonReport, AStoppedRunHasNoElapsedTime) {
  RunSummary summary{25, false, 0, false, 1};
  RunReport report;
  report.stages = {{"odd \"name\"\n", 1}};
  const std::string json = JsonReport(summary, report);
  EXPECT_NE(json.find("\"size\":\"32M\",\"decimals\":33554432,\"elapsed_ms\":null"), std::string::npos) << json;
  EXPECT_NE(json.find("\"stage\":\"odd \\\"name\\\"\\u000a\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"verified\":false"), std::string::npos);
  EXPECT_NE(json.find("\"exit_status\":1}"), std::string::npos);
}

}  // namespace
}  // namespace quillion::cli
