#include "gui/signal_watch.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

#include "app/stop_signals.h"

namespace quillion {
namespace {

// The pipe's ends; the handler writes, the watch reads.
int signalPipe[2] = {-1, -1};

extern "C" void OnStopSignal(int signal) {
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  // A full pipe already holds a signal that has not been read: nothing is lost.
  [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &number, 1);
  errno = saved;
}

}  // namespace

SignalWatch::SignalWatch(QObject* parent) : QObject(parent) {
  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &SignalWatch::Drain);
  // System calls that a signal interrupts resume: Qt's own do not all expect EINTR.
  InstallStopSignalHandler(OnStopSignal, true);
}

// The pipe stays open to the end of the process: with its read end closed a
// handler's write would raise SIGPIPE, itself a stop signal, again and again.
SignalWatch::~SignalWatch() = default;

void SignalWatch::Drain() {
  unsigned char numbers[64];
  ssize_t got = 0;
  int last = 0;
  while ((got = ::read(signalPipe[0], numbers, sizeof numbers)) > 0) last = numbers[got - 1];
  if (last == 0) return;
  if (received_ == 0) received_ = last;
  emit arrived(last);
}

}  // namespace quillion
