// The window's runs go on a thread of their own: the window's thread goes on
// handling its events (drawing, scrolling, the menu, the boxes) while the
// calculation computes, and the run's log lines reach the log view through
// the window's event queue.
#pragma once

#include "app/shell.h"

namespace quillion {

// Runs run(request) on a new thread and handles the calling thread's events
// until it has ended; the request's observer is called on the calling thread,
// in order, and has had every line when this returns. Should the event
// handling be told to end first (the application quits), the run is asked
// to stop and waited for.
RunOutcome RunOnItsOwnThread(const RunFunction& run, const RunRequest& request);

}  // namespace quillion
