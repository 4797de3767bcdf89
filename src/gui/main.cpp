// quillion: the desktop program. One window; a run goes on inside its
// Calculate command on the window's own thread, pumping the window's events
// after every block transfer.
#include <QApplication>
#include <QIcon>

#include "gui/command_line.h"
#include "gui/main_window.h"
#include "gui/qt_platform.h"
#include "calc/app_state.h"
#include "calc/driver.h"

int main(int argc, char** argv) {
  // --help, --version, a bad -C DIR and a missing display end here.
  const quillion::WindowStart start = quillion::ReadCommandLine(argc, argv);
  if (start.exitStatus >= 0) return start.exitStatus;
  QApplication app(argc, argv);
  if (const int status = quillion::FinishCommandLine(QApplication::arguments()); status >= 0) return status;
  QApplication::setApplicationName(QStringLiteral("Quillion"));
  QApplication::setApplicationVersion(QStringLiteral(QUILLION_VERSION));
  QApplication::setDesktopFileName(QStringLiteral("quillion"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/quillion/quillion.png")));

  quillion::ProgressLog log;
  quillion::QtPlatform platform;
  // The work files, pi_data.txt and pi_rec.dat all live in the working
  // directory, which the command line has chosen.
  quillion::AppState st(platform, log);
  st.workDirectory = ".";
  quillion::MainWindow window(
      platform, log, [&st](std::int32_t size, std::uint32_t startTick) { return RunCalculation(st, size, startTick); },
      st.workDirectory);
  window.GetShell().SetRunEnded([&st] { st.directoryLock.Unlock(); });
  window.Start();
  window.show();
  return app.exec();
}
