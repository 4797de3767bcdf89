// quillion-cli --stress and --info.
#pragma once

#include <string>

#include "app/machine_info.h"
#include "cli/options.h"

namespace quillion::cli {

// The stability test: runs options.size again and again in the current
// directory as options.stressPlan says, prints a line per loop and the
// summary, appends them to options.logPath when given. Returns the exit
// status: 0 every loop right, 3 a result was wrong, 1 stopped or failed.
int RunStress(const Options& options, const std::string& commandLine);

// "Processor:       ..." lines, one per field of the machine information.
std::string MachineInfoText(const MachineInfo& info);

}  // namespace quillion::cli
