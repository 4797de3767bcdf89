// Stop signals delivered into the window's event loop. A signal handler may
// do almost nothing, so it only writes the signal's number into a pipe; the
// event loop (or the run's message pump, which dispatches the same events)
// reads it and emits arrived(), where the program can end in good order: the
// run stopped at its next block transfer, its work files removed.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace quillion {

class SignalWatch : public QObject {
  Q_OBJECT

 public:
  // Catches every stop signal (StopSignals) from now on. One per process.
  explicit SignalWatch(QObject* parent = nullptr);
  ~SignalWatch() override;

  // The first stop signal that arrived, or 0.
  int Received() const { return received_; }

 signals:
  void arrived(int signal);

 private:
  void Drain();

  QSocketNotifier* notifier_ = nullptr;
  int received_ = 0;
};

}  // namespace quillion
