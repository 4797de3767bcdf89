// quillion: the desktop program. One window; a run goes on inside its
// Calculate command on the window's own thread, pumping the window's events
// after every block transfer.
#include "gui/program.h"

int main(int argc, char** argv) { return quillion::RunDesktopProgram(argc, argv); }
