// The machine a run goes on, as both programs show it: the console program's
// --info, the head of a stress log and the JSON report, the window's About box.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quillion {

struct MachineInfo {
  std::string processor;           // the processor's model name
  int logicalCpus = 0;             // logical CPUs online
  std::uint64_t totalMemory = 0;   // bytes of physical memory
  std::uint64_t availableMemory = 0;
  std::string kernel;              // "Linux 6.1.0-18-amd64 x86_64"
  std::string instructionSet;      // the path the transform and kernels run: "AVX2", ...
  std::string compiler;            // "GCC 12.2.0"
  std::string buildType;           // "Release", ...
};

// The instruction-set path the run takes: "AVX-512", "AVX2" or "plain x86-64"
// when the transform and the coefficient kernels take the same one, both
// named otherwise.
std::string InstructionSetPath();

MachineInfo CollectMachineInfo();

// (label, value) pairs in the order they are shown: "Processor", "Logical
// CPUs", "Memory", "Kernel", "Instruction set", "Compiler", "Build".
std::vector<std::pair<std::string, std::string>> MachineInfoFields(const MachineInfo& info);

}  // namespace quillion
