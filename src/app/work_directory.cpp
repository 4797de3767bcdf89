/*
 * Checks, enters and creates the directory a run works in. DirectoryProblem is the shared test.
 * EnterDirectory applies it before chdir and reads the absolute path back.
 * PrepareUserDataDirectory builds the path from the environment, creates it with its parents and
 * applies the same test to the result. Failures come back as readable text in DirectoryChoice, not
 * as error codes.
 */
#include "app/work_directory.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace quillion {
namespace {

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// Creates path and its missing parents with the given mode. An existing
// directory is no error; 0 or an errno.
int MakeDirectories(const std::string& path, mode_t mode) {
  // Starting the search at index 1 skips a leading slash, so for "/a/b" the parts made are "/a"
  // and then "/a/b". The last part, cut at npos, is the whole path.
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    // EEXIST is passed over for every part, parents that already exist included. Whether the last
    // part really is a directory is left to DirectoryProblem afterwards.
    if (!part.empty() && ::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return errno;
    if (slash == std::string::npos) return 0;
  }
}

}  // namespace

std::string DirectoryProblem(const std::string& path) {
  if (path.empty()) return "no directory given";
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return "directory " + Quoted(path) + " does not exist";
    return "cannot use directory " + Quoted(path) + ": " + std::strerror(errno);
  }
  if (!S_ISDIR(info.st_mode)) return Quoted(path) + " is not a directory";
  // Creating files takes write and search permission on the directory; a
  // read-only file system fails here too (EROFS).
  if (::access(path.c_str(), W_OK | X_OK) != 0) {
    return "directory " + Quoted(path) + " is not writable: " + std::strerror(errno);
  }
  return {};
}

DirectoryChoice EnterDirectory(const std::string& path) {
  DirectoryChoice choice;
  choice.error = DirectoryProblem(path);
  if (!choice.Ok()) return choice;
  if (::chdir(path.c_str()) != 0) {
    choice.error = "cannot enter directory " + Quoted(path) + ": " + std::strerror(errno);
    return choice;
  }
  // The path is read back through getcwd, so a relative argument is reported as the absolute path
  // that was entered.
  choice.path = CurrentDirectory();
  return choice;
}

std::string UserDataDirectory(const char* xdgDataHome, const char* home) {
  if (xdgDataHome != nullptr && xdgDataHome[0] == '/') return std::string(xdgDataHome) + "/quillion";
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/share/quillion";
  return {};
}

DirectoryChoice PrepareUserDataDirectory(const char* xdgDataHome, const char* home) {
  DirectoryChoice choice;
  choice.path = UserDataDirectory(xdgDataHome, home);
  if (choice.path.empty()) {
    choice.error = "no place for the data directory: neither XDG_DATA_HOME nor HOME is an absolute path";
    return choice;
  }
  if (const int error = MakeDirectories(choice.path, 0700); error != 0) {
    choice.error = "cannot create directory " + Quoted(choice.path) + ": " + std::strerror(error);
    return choice;
  }
  choice.error = DirectoryProblem(choice.path);
  return choice;
}

std::string CurrentDirectory() {
  std::string buffer(4096, '\0');
  // getcwd fails with ERANGE while the path does not fit, so the buffer doubles each time, from
  // 4096 to 8192 and on.
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return ".";
    buffer.resize(buffer.size() * 2);
  }
  // Building the string from c_str() stops the copy at the terminating NUL, which drops the unused
  // zeros of the buffer.
  return buffer.c_str();
}

const char* HomeDirectory() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return home;
  const passwd* entry = ::getpwuid(::getuid());
  return entry != nullptr ? entry->pw_dir : nullptr;
}

}  // namespace quillion
