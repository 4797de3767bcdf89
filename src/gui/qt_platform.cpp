#include "gui/qt_platform.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMessageBox>
#include <QThread>

#include "gui/dialogs.h"
#include "platform/machine.h"

namespace quillion {

void LeaveVectorUnitClean() {
#if defined(__x86_64__) || defined(__i386__)
  // This file is compiled without AVX, so no value of ours lives in the
  // upper halves that vzeroupper clears.
  static const bool hasAvx = ProcessorHas(InstructionSet::Avx);
  if (hasAvx) asm volatile("vzeroupper" ::: "memory");
#endif
}

bool QtPlatform::DispatchWaitingMessage() {
  // The pump comes here after every block transfer, some forty thousand
  // times in a 4M run, and asking Qt for events costs a system call or two
  // each time. So the window's events are looked at once a few milliseconds
  // have passed since the last look, which nobody at the window can tell
  // from at once; a stop asked for meanwhile still ends the pump's loop.
  const std::uint32_t now = SystemTickCount();
  if (dispatchIntervalMs_ != 0) {
    if (now - lastDispatch_ < dispatchIntervalMs_) return stopFlag != 0;
    lastDispatch_ = now;
  }
  // Without WaitForMoreEvents the dispatcher only handles what is already
  // queued: window-system events, timers and posted events.
  QAbstractEventDispatcher* dispatcher = QThread::currentThread()->eventDispatcher();
  const bool dispatched = dispatcher != nullptr && dispatcher->processEvents(QEventLoop::AllEvents);
  LeaveVectorUnitClean();
  // Posted events (a queued command, a close) are not counted by the
  // dispatcher; a stop they asked for must still reach the pump.
  return dispatched || stopFlag != 0;
}

void QtPlatform::ShowMessage(std::string_view caption, std::string_view text) {
  QMessageBox box(QMessageBox::NoIcon,
                  QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())),
                  QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QMessageBox::Ok, owner_);
  FitCaption(box);
  box.exec();
  LeaveVectorUnitClean();
}

void QtPlatform::Repaint() {
  if (logView_) logView_->repaint();
  LeaveVectorUnitClean();
}

}  // namespace quillion
