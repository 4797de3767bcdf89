// Things in the place of pi_data.txt that keep a run's digits from being
// written there, each with the message that says so.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace quillion::testing {

struct DigitObstacle {
  const char* name;
  std::function<bool(const std::string& path)> make;  // false when it could not be made
  std::string message;
};

inline std::vector<DigitObstacle> DigitObstacles() {
  return {
      {"a link to nothing", [](const std::string& p) { return ::symlink("missing/x", p.c_str()) == 0; },
       "Cannot create pi_data.txt: " + std::string(std::strerror(ELOOP))},
      {"a directory", [](const std::string& p) { return ::mkdir(p.c_str(), 0755) == 0; },
       "Cannot create pi_data.txt: " + std::string(std::strerror(EISDIR))},
      {"a FIFO", [](const std::string& p) { return ::mkfifo(p.c_str(), 0644) == 0; },
       "Cannot create pi_data.txt: not a regular file"},
      // Kept from being replaced whoever runs the program, root included.
      {"a read-only file",
       [](const std::string& p) {
         const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0444);
         return fd >= 0 && ::write(fd, "PI=3.", 5) == 5 && ::close(fd) == 0;
       },
       "Cannot create pi_data.txt: " + std::string(std::strerror(EACCES))},
  };
}

}  // namespace quillion::testing
