#include "gui/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QIcon>
#include <QMenuBar>
#include <QMessageBox>

#include "gui/dialogs.h"
#include "gui/log_view.h"
#include "gui/run_thread.h"

namespace quillion {

namespace {

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

MainWindow::MainWindow(Platform& platform, ProgressLog& log, const RunFunction& run, const std::string& directory,
                       QWidget* parent)
    : QMainWindow(parent),
      view_(new LogView(log, this)),
      calculate_(new QAction(QStringLiteral("Calculate(&C)"), this)),
      about_(new QAction(QStringLiteral("About...(&A)"), this)),
      help_(new QAction(QStringLiteral("Help(&H)"), this)),
      stop_(new QAction(QStringLiteral("Stop(&S)"), this)),
      filesDirectory_(QDir(QString::fromStdString(directory.empty() ? "." : directory)).absolutePath()),
      shell_(
          platform, log, *this, [run](const RunRequest& request) { return RunOnItsOwnThread(run, request); },
          directory) {
  setWindowTitle(QStringLiteral("Quillion"));
  setWindowIcon(QIcon(QStringLiteral(":/quillion/quillion.png")));
  setCentralWidget(view_);
  menuBar()->addAction(calculate_);
  menuBar()->addAction(about_);
  menuBar()->addAction(help_);
  resize(512, 600);

  // The Calculate command waits for its run while the window handles its
  // events. It is started from the event loop rather than from inside the
  // menu bar's click, so the bar is not left half-way through its own event
  // meanwhile.
  connect(
      calculate_, &QAction::triggered, this,
      [this] {
        shell_.Calculate();
        emit calculateDone();
      },
      Qt::QueuedConnection);
  connect(about_, &QAction::triggered, this, [this] { shell_.About(); });
  connect(help_, &QAction::triggered, this, [this] { shell_.Help(); });
  connect(stop_, &QAction::triggered, this, [this] { shell_.Stop(); });
}

MainWindow::~MainWindow() = default;

std::int32_t MainWindow::RunSizeDialog() {
  SizeDialog dialog(this);
  return dialog.Choose();
}

bool MainWindow::AskYesNo(std::string_view caption, std::string_view text) {
  QMessageBox box(QMessageBox::NoIcon, FromUtf8(caption), FromUtf8(text), QMessageBox::Yes | QMessageBox::No, this);
  box.setDefaultButton(QMessageBox::Yes);
  FitCaption(box);
  return box.exec() == QMessageBox::Yes;
}

void MainWindow::ShowAbout() {
  AboutDialog dialog(filesDirectory_, this);
  dialog.exec();
}

void MainWindow::ShowMessage(std::string_view caption, std::string_view text) {
  QMessageBox box(QMessageBox::NoIcon, FromUtf8(caption), FromUtf8(text), QMessageBox::Ok, this);
  FitCaption(box);
  box.exec();
}

void MainWindow::ShowHelp() {
  if (!helpWindow_) {
    helpWindow_ = new HelpWindow(filesDirectory_, this);
    helpWindow_->setAttribute(Qt::WA_DeleteOnClose);
  }
  helpWindow_->show();
  helpWindow_->raise();
  helpWindow_->activateWindow();
}

void MainWindow::SetStopCommand(bool present) {
  if (present) {
    menuBar()->addAction(stop_);
  } else {
    menuBar()->removeAction(stop_);
  }
  menuBar()->update();
}

void MainWindow::RedrawLog() { view_->viewport()->repaint(); }

void MainWindow::closeEvent(QCloseEvent* event) {
  // A run still going ends at its next block and removes its work files; the
  // Calculate command then returns to the event loop, which is ending.
  shell_.Close();
  if (helpWindow_) helpWindow_->close();
  event->accept();
}

}  // namespace quillion
