// The window program's command line, read before the application object
// exists: --help and --version answer without a display, -C is checked before
// anything is touched, and a missing display ends the program with one line
// instead of the platform plugin's abort.
#pragma once

#include <QString>
#include <QStringList>

namespace quillion {

struct WindowStart {
  // -1: go on and open the window; otherwise end with this status at once
  // (0 after --help or --version, 1 without a display, 2 for a bad argument
  // or directory). The text for the user has already been printed then.
  int exitStatus = -1;
  // The absolute path of the directory the window works in; it is already
  // the working directory.
  QString directory;
};

// The usage text of --help.
QString WindowUsageText();

// Reads the arguments (Qt's own, such as -platform or -style, are left for
// the application object), enters the directory to work in: DIR of
// -C DIR, the user's data directory ($XDG_DATA_HOME/quillion) with
// --user-data, else the current directory; then makes sure there is a
// display. Before the application object is created, it stands ready to turn
// a display that cannot be opened into the same one-line message.
WindowStart ReadCommandLine(int argc, char** argv);

// Once the application object exists: stops watching for a display that
// cannot be opened, and checks the arguments Qt has left (it takes out its
// own options): all must be known. Prints the complaint and gives 2 when one
// is not, -1 when all are.
int FinishCommandLine(const QStringList& arguments);

}  // namespace quillion
