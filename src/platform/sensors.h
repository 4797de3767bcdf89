// What the machine says of a CPU's clock and of its heat, for the loop lines
// of a stress run: a user then sees throttling beside an error. Everything
// is read under a root directory ("/" for the machine itself), so that tests
// can point it at a tree of their own.
#pragma once

#include <optional>
#include <string>

namespace quillion {

struct SensorReading {
  std::optional<int> megahertz;  // the CPU's clock now
  std::optional<int> celsius;    // the hottest package or core temperature
};

// cpu's clock from <root>/sys/devices/system/cpu/cpu<N>/cpufreq/scaling_cur_freq
// (kHz), else the "cpu MHz" of its entry in <root>/proc/cpuinfo. The
// temperature: the hottest temp*_input of the hwmon chips that measure the
// processor (coretemp, k10temp, zenpower) under <root>/sys/class/hwmon, else
// the hottest <root>/sys/class/thermal/thermal_zone*/temp. What is absent,
// unreadable or not a number is left out; a reading of zero or below is not
// a clock, and a temperature outside 1 ... 150 degrees is not one either.
SensorReading ReadSensors(const std::string& root, int cpu);

// "  2596 MHz  67 °C", each part only when it was read; empty when neither.
std::string SensorText(const SensorReading& reading);

}  // namespace quillion
