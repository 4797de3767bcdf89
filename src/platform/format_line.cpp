/*
 * Formats printf-style text into a 256-byte stack buffer, keeping at most 255 characters; a
 * formatting error gives an empty string.
 */
#include "platform/format_line.h"

#include <cstdarg>
#include <cstdio>

namespace quillion {

std::string FormatLine(const char* format, ...) {
  char lineBuffer[256];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(lineBuffer, sizeof lineBuffer, format, args);
  va_end(args);
  return length < 0 ? std::string() : std::string(lineBuffer);
}

}  // namespace quillion
