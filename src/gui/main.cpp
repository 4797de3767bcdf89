// quillion: the desktop program. One window; a run computes on a thread of
// its own while the window's thread draws the log and handles the commands.
#include "gui/program.h"

#include "gui/command_line.h"

int main(int argc, char** argv) {
  // --help, --version, a bad -C DIR and a missing display end here.
  const quillion::WindowStart start = quillion::ReadCommandLine(argc, argv);
  if (start.exitStatus >= 0) return start.exitStatus;
  return quillion::RunDesktopProgram(argc, argv, {}, true);
}
