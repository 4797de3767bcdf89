/*
 * Reports what the system says about the machine: the processor's model name from /proc/cpuinfo,
 * online CPUs from sysconf, the kernel from uname, and instruction sets from the C library's
 * startup feature data. AllowedCpus and PinToCpus read and set the calling thread's affinity mask.
 */
#include "platform/machine.h"

#include <sched.h>
#include <sys/platform/x86.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quillion {

std::string ProcessorModel() {
  std::string model = "unknown";
  std::FILE* f = std::fopen("/proc/cpuinfo", "r");
  if (!f) return model;
  char line[512];
  while (std::fgets(line, sizeof line, f)) {
    // Only the first "model name" line is used, because of the break below.
    if (std::strncmp(line, "model name", 10) != 0) continue;
    const char* colon = std::strchr(line, ':');
    if (!colon) continue;
    std::string value = colon + 1;
    while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) value.pop_back();
    std::size_t start = 0;
    while (start < value.size() && value[start] == ' ') ++start;
    if (start < value.size()) model = value.substr(start);
    break;
  }
  std::fclose(f);
  return model;
}

int OnlineCpuCount() {
  const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf gives -1 on failure, so the count is never below 1.
  return count > 0 ? static_cast<int>(count) : 1;
}

std::vector<int> AllowedCpus() {
  std::vector<int> cpus;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  // Scanning bits in ascending order keeps the list sorted.
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  }
  return cpus;
}

bool PinToCpus(const std::vector<int>& cpus) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int cpu : cpus) {
    // One number outside the set fails the whole call with EINVAL before the affinity is touched.
    if (cpu < 0 || cpu >= CPU_SETSIZE) {
      errno = EINVAL;
      return false;
    }
    CPU_SET(cpu, &set);
  }
  // Pid 0 means the calling thread.
  return ::sched_setaffinity(0, sizeof set, &set) == 0;
}

int CurrentCpu() { return ::sched_getcpu(); }

std::string KernelDescription() {
  utsname name{};
  if (::uname(&name) != 0) return "unknown";
  return std::string(name.sysname) + " " + name.release + " " + name.machine;
}

bool ProcessorHas(InstructionSet set) {
  switch (set) {
    case InstructionSet::Avx:
      return CPU_FEATURE_ACTIVE(AVX);
    case InstructionSet::Avx2:
      return CPU_FEATURE_ACTIVE(AVX2);
    case InstructionSet::Avx512F:
      return CPU_FEATURE_ACTIVE(AVX512F);
    case InstructionSet::Sha:
      // The SHA instructions work on SSE registers and are used with SSSE3
      // and SSE4.1 shuffles and blends.
      return CPU_FEATURE_ACTIVE(SHA) && CPU_FEATURE_ACTIVE(SSSE3) && CPU_FEATURE_ACTIVE(SSE4_1);
  }
  // Reached only by a value outside the enumerators.
  return false;
}

}  // namespace quillion
