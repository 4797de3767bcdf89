// The desktop program from its start to its exit status, shared by main()
// and by the tests that run the program as a process of its own.
#pragma once

#include <functional>

namespace quillion {

class MainWindow;

// Runs the program in the working directory. started, when given, is called
// once the window is shown (the tests drive the window from there). With
// checkArguments, the command line has been read by ReadCommandLine
// (command_line.h), and the arguments that Qt leaves are checked once the
// application object exists.
// Returns the exit status: 0 when the window was closed, 1 when a stop signal
// ended the program (a run going then is stopped and its work files removed).
int RunDesktopProgram(int& argc, char** argv, const std::function<void(MainWindow&)>& started = {},
                      bool checkArguments = false);

}  // namespace quillion
