// Preconditions that the headers state, checked where it costs nothing: in the
// sanitizer and debug builds (QUILLION_CHECKED) a failed ASSERT prints the
// condition and its place and aborts; in Release it compiles to nothing, and
// its condition is not evaluated.
#pragma once

#include <cstdio>
#include <cstdlib>

#if defined(QUILLION_CHECKED)
#define QUILLION_ASSERT(condition)                                                                   \
  do {                                                                                               \
    if (!(condition)) {                                                                              \
      std::fprintf(stderr, "%s:%d: assertion failed: %s\n", __FILE__, __LINE__, #condition);         \
      std::abort();                                                                                  \
    }                                                                                                \
  } while (false)
#else
#define QUILLION_ASSERT(condition) \
  do {                             \
    if (false && (condition)) {    \
    }                              \
  } while (false)
#endif
