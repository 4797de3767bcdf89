/*
 * Collects a description of the machine from the platform queries into a MachineInfo and turns it
 * into labelled display strings. CollectMachineInfo fills every field on each call;
 * MachineInfoFields only formats a record that is already filled, so the two are called in that
 * order.
 */
#include "app/machine_info.h"

#include <string_view>

#include "fft/variants.h"
#include "mul/coefficient_kernels.h"
#include "platform/machine.h"
#include "platform/platform.h"

#ifndef QUILLION_BUILD_TYPE
#define QUILLION_BUILD_TYPE ""
#endif

namespace quillion {
namespace {

// Unknown variant names pass through unchanged, so a new variant still shows under its own name.
std::string PathName(std::string_view variant) {
  if (variant == "avx512") return "AVX-512";
  if (variant == "avx2") return "AVX2";
  if (variant == "generic") return "plain x86-64";
  return std::string(variant);
}

// Whole mebibytes, truncated by the shift: 1572864 bytes (1.5 MiB) reads "1 MiB".
std::string MiB(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

}  // namespace

std::string InstructionSetPath() {
  // The first supported transform variant is taken as the one runs use, so that list must not be
  // empty.
  const std::string transform = PathName(SupportedTransformVariants().front().name);
  const std::string kernels = PathName(SelectedCoefficientKernels().name);
  if (transform == kernels) return transform;
  return "transform " + transform + ", kernels " + kernels;
}

MachineInfo CollectMachineInfo() {
  MachineInfo info;
  info.processor = ProcessorModel();
  info.logicalCpus = OnlineCpuCount();
  const MemoryStatus memory = QuerySystemMemory();
  info.totalMemory = memory.totalPhysical;
  info.availableMemory = memory.availablePhysical;
  info.kernel = KernelDescription();
  info.instructionSet = InstructionSetPath();
#if defined(__clang__)
  info.compiler = "Clang " __clang_version__;
#elif defined(__GNUC__)
  info.compiler = "GCC " __VERSION__;
#else
  info.compiler = "unknown";
#endif
  // Dereferencing the literal tests its first character, so a macro defined as empty also reads
  // "unspecified".
  info.buildType = *QUILLION_BUILD_TYPE ? QUILLION_BUILD_TYPE : "unspecified";
  return info;
}

std::vector<std::pair<std::string, std::string>> MachineInfoFields(const MachineInfo& info) {
  return {
      {"Processor", info.processor},
      {"Logical CPUs", std::to_string(info.logicalCpus)},
      {"Memory", MiB(info.totalMemory) + " physical, " + MiB(info.availableMemory) + " available"},
      {"Kernel", info.kernel},
      {"Instruction set", info.instructionSet},
      {"Compiler", info.compiler},
      {"Build", info.buildType},
  };
}

}  // namespace quillion
