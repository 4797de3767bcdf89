// quillion: the desktop program. One window; a run goes on inside its
// Calculate command on the window's own thread, pumping the window's events
// after every block transfer.
#include <QApplication>
#include <QIcon>

#include "gui/main_window.h"
#include "gui/qt_platform.h"
#include "calc/driver.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quillion"));
  QApplication::setApplicationVersion(QStringLiteral(QUILLION_VERSION));
  QApplication::setDesktopFileName(QStringLiteral("quillion"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/quillion/quillion.png")));

  quillion::ProgressLog log;
  quillion::QtPlatform platform;
  // The work files, pi_data.txt and pi_rec.dat all live in the working directory.
  quillion::Calculator calculator(platform, log, ".");
  quillion::MainWindow window(
      platform, log,
      [&calculator](std::int32_t size, std::uint32_t startTick) { return calculator.RunCalculation(size, startTick); },
      calculator.Directory());
  window.GetShell().SetRunEnded([&calculator] { calculator.UnlockDirectory(); });
  window.Start();
  window.show();
  return app.exec();
}
