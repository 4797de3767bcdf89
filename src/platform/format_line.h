// The one formatter of the program's log lines and messages: printf's format
// into a 256-byte line, cut short rather than overflowing it.
#pragma once

#include <string>

namespace quillion {

std::string FormatLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace quillion
