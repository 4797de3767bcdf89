// The clock and the temperature read from fixture trees laid out as the
// kernel lays out /sys and /proc.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/sensors.h"
#include "support/scratch.h"

namespace quillion {
namespace {

// Writes text to the file at root + path, making any missing parent directories first so a case
// can lay out deep sysfs paths on an empty scratch root.
void Put(const std::string& root, const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(root + path).parent_path());
  // The unnamed stream is closed, and so flushed, at the end of this statement, so the file is
  // complete before ReadSensors runs.
  std::ofstream(root + path) << text;
}

// Two processors with different "cpu MHz" values, so a case can tell which processor's line was
// used: cpu 0 has 2596.146 and cpu 1 has 1200.5.
const std::string kCpuinfo =
    "processor\t: 0\nmodel name\t: Some CPU\ncpu MHz\t\t: 2596.146\n\n"
    "processor\t: 1\nmodel name\t: Some CPU\ncpu MHz\t\t: 1200.5\n\n";

// Each case builds its own fixture tree, reads one cpu, and checks both values and the text made
// from them, where an absent value leaves its part out.
TEST(Sensors, ClockAndTemperatureFromEachSource) {
  struct Case {
    const char* name;
    std::function<void(const std::string& root)> make;
    // The processor whose clock is read; the temperature cases use 0.
    int cpu;
    std::optional<int> megahertz;
    std::optional<int> celsius;
    std::string text;
  } cases[] = {
      {"nothing exposed", [](const std::string&) {}, 0, std::nullopt, std::nullopt, ""},
      {"cpufreq",
       [](const std::string& r) {
         // scaling_cur_freq is in kHz: 3400000 / 1000 gives the expected 3400 MHz, which wins over
         // cpuinfo's 1200.5 for the same cpu.
         Put(r, "/sys/devices/system/cpu/cpu1/cpufreq/scaling_cur_freq", "3400000\n");
         Put(r, "/proc/cpuinfo", kCpuinfo);
       },
       1, 3400, std::nullopt, "  3400 MHz"},
      {"cpuinfo when cpufreq is absent", [](const std::string& r) { Put(r, "/proc/cpuinfo", kCpuinfo); }, 1, 1201,
       std::nullopt, "  1201 MHz"},
      {"cpuinfo without that cpu", [](const std::string& r) { Put(r, "/proc/cpuinfo", kCpuinfo); }, 5, std::nullopt,
       std::nullopt, ""},
      {"a cpufreq that is not a number falls back to cpuinfo",
       [](const std::string& r) {
         // A value that does not parse must not become a clock: the expected 2596 is cpu 0's
         // cpuinfo value, 2596.146 rounded.
         Put(r, "/sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq", "<unsupported>\n");
         Put(r, "/proc/cpuinfo", kCpuinfo);
       },
       0, 2596, std::nullopt, "  2596 MHz"},
      {"several hwmon chips: the processor's hottest input",
       [](const std::string& r) {
         // acpitz's 99000 is the highest reading but is expected to be ignored; among coretemp's
         // and k10temp's inputs 67400 millidegrees is highest and gives 67.
         Put(r, "/sys/class/hwmon/hwmon0/name", "acpitz\n");
         Put(r, "/sys/class/hwmon/hwmon0/temp1_input", "99000\n");  // not the processor's
         Put(r, "/sys/class/hwmon/hwmon1/name", "coretemp\n");
         Put(r, "/sys/class/hwmon/hwmon1/temp1_input", "61000\n");
         Put(r, "/sys/class/hwmon/hwmon1/temp2_input", "67400\n");
         Put(r, "/sys/class/hwmon/hwmon1/temp2_max", "100000\n");  // a limit, not a reading
         Put(r, "/sys/class/hwmon/hwmon2/name", "k10temp\n");
         Put(r, "/sys/class/hwmon/hwmon2/temp1_input", "58000\n");
       },
       0, std::nullopt, 67, "  67 \u00b0C"},
      {"zenpower",
       [](const std::string& r) {
         // 45500 millidegrees is expected as 46, so half a degree rounds up.
         Put(r, "/sys/class/hwmon/hwmon3/name", "zenpower\n");
         Put(r, "/sys/class/hwmon/hwmon3/temp1_input", "45500\n");
       },
       0, std::nullopt, 46, "  46 \u00b0C"},
      {"thermal zones when no processor chip is there",
       [](const std::string& r) {
         // The only hwmon chip here is not a processor chip, so the expected 71 comes from the
         // hotter of the two thermal zones; the cooling device's file is not a temperature.
         Put(r, "/sys/class/hwmon/hwmon0/name", "nvme\n");
         Put(r, "/sys/class/hwmon/hwmon0/temp1_input", "40000\n");
         Put(r, "/sys/class/thermal/thermal_zone0/temp", "52000\n");
         Put(r, "/sys/class/thermal/thermal_zone1/temp", "71000\n");
         Put(r, "/sys/class/thermal/cooling_device0/cur_state", "1\n");
       },
       0, std::nullopt, 71, "  71 \u00b0C"},
      {"readings that are no temperature are left out",
       [](const std::string& r) {
         // Zero, absolute zero and text all count as no reading, so celsius is expected to stay
         // empty rather than 0.
         Put(r, "/sys/class/thermal/thermal_zone0/temp", "0\n");
         Put(r, "/sys/class/thermal/thermal_zone1/temp", "-273000\n");
         Put(r, "/sys/class/thermal/thermal_zone2/temp", "garbage\n");
       },
       0, std::nullopt, std::nullopt, ""},
      {"both",
       [](const std::string& r) {
         // 799999 kHz is expected as 800 MHz, so the clock is rounded, not truncated.
         Put(r, "/sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq", "799999\n");
         Put(r, "/sys/class/thermal/thermal_zone0/temp", "88000\n");
       },
       0, 800, 88, "  800 MHz  88 \u00b0C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh root for each case keeps one case's files from being seen by the next.
    testing::ScratchDir root;
    c.make(root.Path());
    const SensorReading reading = ReadSensors(root.Path(), c.cpu);
    EXPECT_EQ(reading.megahertz, c.megahertz);
    EXPECT_EQ(reading.celsius, c.celsius);
    EXPECT_EQ(SensorText(reading), c.text);
  }
}

// Files that cannot be read give nothing, and never a zero.
TEST(Sensors, UnreadableFilesGiveNothing) {
  if (::geteuid() == 0) {
    // Root reads files whatever their permissions: a directory where the
    // file should be stands in for one that cannot be read.
    testing::ScratchDir root;
    std::filesystem::create_directories(root.Path() + "/sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq");
    std::filesystem::create_directories(root.Path() + "/sys/class/thermal/thermal_zone0/temp");
    const SensorReading reading = ReadSensors(root.Path(), 0);
    EXPECT_FALSE(reading.megahertz.has_value());
    EXPECT_FALSE(reading.celsius.has_value());
    EXPECT_EQ(SensorText(reading), "");
    return;
  }
  // Without root, files whose permissions are set to 0 below cannot be opened, which is the
  // failure this branch checks.
  testing::ScratchDir root;
  Put(root.Path(), "/sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq", "3400000\n");
  Put(root.Path(), "/sys/class/thermal/thermal_zone0/temp", "50000\n");
  ::chmod((root.Path() + "/sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq").c_str(), 0);
  ::chmod((root.Path() + "/sys/class/thermal/thermal_zone0/temp").c_str(), 0);
  const SensorReading reading = ReadSensors(root.Path(), 0);
  EXPECT_FALSE(reading.megahertz.has_value());
  EXPECT_FALSE(reading.celsius.has_value());
}

}  // namespace
}  // namespace quillion
