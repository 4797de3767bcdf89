// The signals that end a process unless it catches them: an interrupt from
// the terminal, a terminal that went away, a log-out or shutdown, a reader
// that went away, timers and user signals. Both programs catch them all and
// treat them as a stop followed by the end of the program, so that no run
// leaves its work files behind and no record is touched.
#pragma once

#include <vector>

namespace quillion {

// Every asynchronous signal whose default action ends the process and which
// a process may catch. Faults of the program itself (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS) are not among them, and neither
// is SIGXFSZ (see InstallStopSignalHandler).
const std::vector<int>& StopSignals();

// Installs handler for every stop signal that is at its default action; a
// signal the parent set to be ignored (nohup's SIGHUP, say) stays ignored.
// restart: whether interrupted system calls resume on their own.
// SIGXFSZ is ignored: a write beyond the file-size limit then fails with
// EFBIG, which the run reports as an error of the file it was writing.
void InstallStopSignalHandler(void (*handler)(int), bool restart);

// Exit statuses of both programs.
inline constexpr int kExitDone = 0;        // digits written and checked (or nothing to do)
inline constexpr int kExitFailed = 1;      // stopped, failed, or the record unreadable
inline constexpr int kExitBadArguments = 2;

}  // namespace quillion
