// What a run tells whoever shows it while it goes: the lines of its log.
// The run calls it on its own thread; a front end that draws elsewhere passes
// the lines on.
#pragma once

#include <string_view>

namespace quillion {

class RunObserver {
 public:
  // One line of the progress log, ending in a line feed (the memory lines,
  // then one line for each stage finished).
  virtual void LogLine(std::string_view line) = 0;

 protected:
  ~RunObserver() = default;
};

}  // namespace quillion
