#include "gui/program.h"

#include <QApplication>
#include <QDialog>
#include <QIcon>

#include "app/stop_signals.h"
#include "calc/driver.h"
#include "gui/command_line.h"
#include "gui/main_window.h"
#include "gui/signal_watch.h"

namespace quillion {

namespace {

void NameTheApplication() {
  QApplication::setApplicationName(QStringLiteral("Quillion"));
  QApplication::setApplicationVersion(QStringLiteral(QUILLION_VERSION));
  QApplication::setDesktopFileName(QStringLiteral("quillion"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/quillion/quillion.png")));
}

// A stop signal (a log-out, a closed terminal, Ctrl-C in it) ends the
// program as closing the window does: a run going stops at its next block
// and removes its work files. Open dialogs and boxes are closed first, since
// a run may be waiting behind one of them.
void EndOnStopSignals(const SignalWatch& stopSignals, MainWindow& window) {
  QObject::connect(&stopSignals, &SignalWatch::arrived, &window, [&window] {
    window.GetShell().Close();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QDialog*>(widget);
      if (dialog != nullptr && dialog->isVisible()) dialog->done(QDialog::Rejected);
    }
    window.close();
    QCoreApplication::exit(kExitFailed);
  });
}

}  // namespace

int RunDesktopProgram(int& argc, char** argv, const std::function<void(MainWindow&)>& started, bool checkArguments) {
  QApplication app(argc, argv);
  if (checkArguments) {
    if (const int status = FinishCommandLine(QApplication::arguments()); status >= 0) return status;
  }
  NameTheApplication();
  // Before anything is created that a signal would leave behind.
  SignalWatch stopSignals;

  ProgressLog log;
  SystemPlatform platform;
  // The work files, pi_data.txt and pi_rec.dat all live in the working
  // directory, which the command line has chosen.
  Calculator calculator(platform, ".");
  MainWindow window(
      platform, log, [&calculator](const RunRequest& request) { return calculator.RunCalculation(request); },
      calculator.Directory());
  window.GetShell().SetRunEnded([&calculator] { calculator.UnlockDirectory(); });
  EndOnStopSignals(stopSignals, window);

  window.Start();
  window.show();
  if (started) started(window);
  const int status = QApplication::exec();
  return stopSignals.Received() != 0 ? kExitFailed : status;
}

}  // namespace quillion
