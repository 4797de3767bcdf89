// What the operating system says about the machine a run goes on, and the
// processor a run is held to: the processor's name, the logical CPUs this
// process may run on, the kernel, and pinning to one of them.
#pragma once

#include <string>
#include <vector>

namespace quillion {

// The processor's model name ("model name" of /proc/cpuinfo); "unknown" when
// the system does not say.
std::string ProcessorModel();
// Logical CPUs online.
int OnlineCpuCount();
// The logical CPUs this process may run on, in ascending order.
std::vector<int> AllowedCpus();
// Holds the calling thread (the whole of a single-threaded program) to these
// logical CPUs. False, with errno set, when the system refuses.
bool PinToCpus(const std::vector<int>& cpus);
inline bool PinToCpu(int cpu) { return PinToCpus({cpu}); }
// The logical CPU the calling thread is running on now; -1 when unknown.
int CurrentCpu();
// The kernel: name, release and machine ("Linux 6.1.0-18-amd64 x86_64").
std::string KernelDescription();

// Instruction sets the processor has and the system lets programs use, as
// the C library found them when the program started: asking here costs no
// CPUID instruction, which a virtual machine may take tens of microseconds
// to emulate.
enum class InstructionSet { Avx, Avx2, Avx512F, Sha };
bool ProcessorHas(InstructionSet set);

}  // namespace quillion
