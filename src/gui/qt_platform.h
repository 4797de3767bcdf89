// The Qt face of the platform layer: the run's message pump dispatches the
// window's waiting events, message boxes are modal boxes owned by the main
// window, and a repaint draws the log view before the calculation goes on.
#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/platform.h"

namespace quillion {

// Qt's own code (its start-up, painting, event handling) may use 256-bit AVX
// instructions and leave the upper halves of the vector registers in use.
// Much of the calculation is compiled for SSE2, and on x86 processors every
// SSE instruction then pays for that state: a 4M run took 1.4 to 1.8 times as long
// inside the window as in the console program. This clears the state; it is
// called whenever control goes back from Qt to the calculation. It does
// nothing on processors without AVX and on other architectures.
void LeaveVectorUnitClean();

class QtPlatform : public Platform {
 public:
  // owner: the window that owns the message boxes; logView: the widget that
  // draws the progress log. Either may be null (boxes without owner, no repaint).
  void SetWindow(QWidget* owner, QWidget* logView) {
    owner_ = owner;
    logView_ = logView;
  }

  // How often the pump looks at the window's events during a run; 0 makes
  // it look at every block transfer.
  static constexpr std::uint32_t kDefaultDispatchIntervalMs = 5;
  void SetDispatchInterval(std::uint32_t milliseconds) { dispatchIntervalMs_ = milliseconds; }

  // Dispatches the events that are waiting, without waiting for more, once
  // the dispatch interval has passed since the last time it did. Returns true when
  // something was dispatched or a handler asked for a stop, so that the pump
  // looks at the stop flag after it.
  bool DispatchWaitingMessage() override;
  void ShowMessage(std::string_view caption, std::string_view text) override;
  void Repaint() override;
  MemoryStatus QueryMemoryStatus() override { return QuerySystemMemory(); }
  std::uint32_t TickCount() override { return SystemTickCount(); }

 private:
  std::uint32_t dispatchIntervalMs_ = kDefaultDispatchIntervalMs;
  std::uint32_t lastDispatch_ = 0;
  QPointer<QWidget> owner_;
  QPointer<QWidget> logView_;
};

}  // namespace quillion
