// Where a program keeps its run: the work files, pi_data.txt and pi_rec.dat.
// The console program and the window started from a terminal work in the
// current directory or in the one given with -C; the window started from the
// desktop menu works in a directory of its own under the user's data
// directory, so that its files do not land among the user's.
#pragma once

#include <string>

namespace quillion {

// The outcome of choosing a directory: its absolute path, or why it cannot
// be used.
struct DirectoryChoice {
  std::string path;
  std::string error;
  bool Ok() const { return error.empty(); }
};

// Why path cannot hold a run, or an empty text when it can: it must exist, be
// a directory and allow files to be created in it. Nothing is changed.
std::string DirectoryProblem(const std::string& path);

// Checks path and makes it the working directory, so that every file of a
// run goes there. On failure the working directory is left as it was.
DirectoryChoice EnterDirectory(const std::string& path);

// The window's own directory: $XDG_DATA_HOME/quillion when XDG_DATA_HOME is
// an absolute path, else $HOME/.local/share/quillion (a relative or empty
// XDG_DATA_HOME is ignored, as the XDG base directory rules say). Empty when
// neither variable gives a place. Either argument may be null (unset).
std::string UserDataDirectory(const char* xdgDataHome, const char* home);

// UserDataDirectory, created with any missing parents (mode 0700, for the
// user alone) and checked like DirectoryProblem.
DirectoryChoice PrepareUserDataDirectory(const char* xdgDataHome, const char* home);

// The absolute path of the working directory ("." if it cannot be found).
std::string CurrentDirectory();

// The user's home directory: $HOME, or the password database's entry when
// HOME is unset or empty. Null when neither knows one.
const char* HomeDirectory();

}  // namespace quillion
