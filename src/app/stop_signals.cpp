/*
 * Builds the list of stop signals once and installs one handler for all of them, leaving alone any
 * signal the process already handles or ignores.
 */
#include "app/stop_signals.h"

#include <signal.h>

namespace quillion {

const std::vector<int>& StopSignals() {
  static const std::vector<int> signals = [] {
    std::vector<int> list = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGPIPE, SIGALRM, SIGUSR1,
                             SIGUSR2, SIGPOLL, SIGVTALRM, SIGPROF, SIGXCPU, SIGPWR,  SIGSTKFLT};
    // Real-time signals also end the process by default, so every one from SIGRTMIN to SIGRTMAX
    // joins the list.
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) list.push_back(s);
    return list;
  }();
  return signals;
}

void InstallStopSignalHandler(void (*handler)(int), bool restart) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // While one stop signal is handled the others wait.
  for (int s : StopSignals()) sigaddset(&action.sa_mask, s);
  action.sa_flags = restart ? SA_RESTART : 0;
  for (int s : StopSignals()) {
    struct sigaction current {};
    if (::sigaction(s, nullptr, &current) != 0) continue;
    // With SA_SIGINFO the handler sits in sa_sigaction, so sa_handler alone cannot show that such
    // a signal is still at its default action.
    if (current.sa_handler != SIG_DFL || (current.sa_flags & SA_SIGINFO) != 0) continue;
    ::sigaction(s, &action, nullptr);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace quillion
