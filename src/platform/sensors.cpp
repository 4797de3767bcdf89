/*
 * Reads one CPU's current clock and the processor's temperature from files under a root directory.
 * ReadSensors tries cpufreq's scaling_cur_freq first and falls back to the "cpu MHz" line of
 * proc/cpuinfo. The temperature comes from the hwmon chips of the coretemp, k10temp and zenpower
 * drivers, else from every thermal zone. A file that is absent or unreadable gives no value, and
 * SensorText prints only the readings present.
 */
#include "platform/sensors.h"

#include <dirent.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

namespace quillion {
namespace {

// The first line of a small file, or nothing.
std::optional<std::string> FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  // An empty file gives nothing, as a missing one does.
  if (!in || !std::getline(in, line)) return std::nullopt;
  return line;
}

// A whole number in text, or nothing.
std::optional<long long> Integer(const std::string& text) {
  std::istringstream in(text);
  long long value = 0;
  // Only the leading number is read: text after it is ignored, and text without one gives nothing.
  if (!(in >> value)) return std::nullopt;
  return value;
}

std::vector<std::string> EntriesOf(const std::string& directory) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(directory.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);
  }
  // Sorting fixes the order, which readdir does not; a directory that cannot be opened gives an
  // empty list.
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<int> ClockFromCpufreq(const std::string& root, int cpu) {
  const auto text = FirstLine(root + "/sys/devices/system/cpu/cpu" + std::to_string(cpu) +
                              "/cpufreq/scaling_cur_freq");
  const auto kilohertz = text ? Integer(*text) : std::nullopt;
  if (!kilohertz || *kilohertz <= 0) return std::nullopt;
  // Kilohertz rounded to the nearest megahertz: 2899500 + 500 = 2900000, / 1000 = 2900.
  return static_cast<int>((*kilohertz + 500) / 1000);
}

std::optional<int> ClockFromCpuinfo(const std::string& root, int cpu) {
  std::ifstream in(root + "/proc/cpuinfo");
  std::string line;
  int processor = -1;
  while (std::getline(in, line)) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    // The key is the text before the colon without the trailing spaces and tabs that pad it, as in
    // "cpu MHz\t\t: 3400.000".
    const std::string key = line.substr(0, line.find_last_not_of(" \t", colon - 1) + 1);
    const std::string value = line.substr(colon + 1);
    // A "cpu MHz" line is matched to the most recent "processor" line above it.
    if (key == "processor") processor = static_cast<int>(Integer(value).value_or(-1));
    if (key == "cpu MHz" && processor == cpu) {
      double mhz = 0;
      if (!(std::istringstream(value) >> mhz) || !(mhz > 0)) return std::nullopt;
      // Rounded to the nearest megahertz: 3399.998 gives 3400.
      return static_cast<int>(std::lround(mhz));
    }
  }
  return std::nullopt;
}

// The hottest of the temperatures in millidegrees read from these files.
std::optional<int> Hottest(const std::vector<std::string>& files) {
  std::optional<int> hottest;
  for (const std::string& file : files) {
    const auto text = FirstLine(file);
    const auto milli = text ? Integer(*text) : std::nullopt;
    if (!milli) continue;
    // Millidegrees rounded half away from zero: 45500 gives 46, -1500 gives -2.
    const long long celsius = (*milli + (*milli >= 0 ? 500 : -500)) / 1000;
    // Values outside 1 to 150 °C are skipped, so a sensor reading 0 is not counted.
    if (celsius < 1 || celsius > 150) continue;
    if (!hottest || celsius > *hottest) hottest = static_cast<int>(celsius);
  }
  return hottest;
}

std::optional<int> ProcessorTemperature(const std::string& root) {
  std::vector<std::string> inputs;
  const std::string hwmon = root + "/sys/class/hwmon";
  for (const std::string& chip : EntriesOf(hwmon)) {
    const auto name = FirstLine(hwmon + "/" + chip + "/name");
    if (!name || (*name != "coretemp" && *name != "k10temp" && *name != "zenpower")) continue;
    for (const std::string& file : EntriesOf(hwmon + "/" + chip)) {
      // Only the tempN_input files are taken: prefix "temp", suffix "_input", and a name longer
      // than the suffix.
      if (file.rfind("temp", 0) == 0 && file.size() > 6 && file.compare(file.size() - 6, 6, "_input") == 0) {
        inputs.push_back(hwmon + "/" + chip + "/" + file);
      }
    }
  }
  // The thermal zones are read only when no hwmon input gave a value in range.
  if (auto hottest = Hottest(inputs)) return hottest;
  inputs.clear();
  const std::string thermal = root + "/sys/class/thermal";
  for (const std::string& zone : EntriesOf(thermal)) {
    if (zone.rfind("thermal_zone", 0) == 0) inputs.push_back(thermal + "/" + zone + "/temp");
  }
  return Hottest(inputs);
}

}  // namespace

SensorReading ReadSensors(const std::string& root, int cpu) {
  SensorReading reading;
  // A negative cpu, such as CurrentCpu's -1, skips the clock.
  if (cpu >= 0) {
    reading.megahertz = ClockFromCpufreq(root, cpu);
    if (!reading.megahertz) reading.megahertz = ClockFromCpuinfo(root, cpu);
  }
  reading.celsius = ProcessorTemperature(root);
  return reading;
}

std::string SensorText(const SensorReading& reading) {
  std::string text;
  if (reading.megahertz) text += "  " + std::to_string(*reading.megahertz) + " MHz";
  // Each reading present starts with two spaces, as in "  3400 MHz  62 °C"; with neither, the text
  // is empty.
  if (reading.celsius) text += "  " + std::to_string(*reading.celsius) + " \u00b0C";
  return text;
}

}  // namespace quillion
