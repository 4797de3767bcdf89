// quillion: the desktop program. One window; a run goes on inside its
// Calculate command on the window's own thread, pumping the window's events
// after every block transfer.
#include "gui/program.h"

#include "gui/command_line.h"

int main(int argc, char** argv) {
  // --help, --version, a bad -C DIR and a missing display end here.
  const quillion::WindowStart start = quillion::ReadCommandLine(argc, argv);
  if (start.exitStatus >= 0) return start.exitStatus;
  return quillion::RunDesktopProgram(argc, argv, {}, true);
}
