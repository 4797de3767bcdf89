#include "calc/elapsed.h"

#include <cstdio>

namespace quillion {

std::string FormatElapsed(std::uint32_t milliseconds) {
  const ElapsedParts p = SplitElapsed(milliseconds);
  char text[64];
  std::snprintf(text, sizeof text, "%3uh %02um %02u.%03us", p.hours, p.minutes, p.seconds, p.milliseconds);
  return text;
}

}  // namespace quillion
