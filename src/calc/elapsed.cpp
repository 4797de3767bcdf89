/*
 * Splits a millisecond count with SplitElapsed and prints its parts as fixed-width fields.
 */
#include "calc/elapsed.h"

#include "platform/format_line.h"

namespace quillion {

std::string FormatElapsed(std::uint32_t milliseconds) {
  const ElapsedParts p = SplitElapsed(milliseconds);
  return FormatLine("%3uh %02um %02u.%03us", p.hours, p.minutes, p.seconds, p.milliseconds);
}

}  // namespace quillion
