// The main window: the log view under a menu bar of Calculate, About and Help
// (and Stop while a run goes). It draws and forwards; what the commands do is
// the Shell's.
#pragma once

#include <QMainWindow>
#include <QPointer>

#include "app/shell.h"
#include "app/progress_log.h"
#include "gui/dialogs.h"
#include "platform/platform.h"

class QAction;

namespace quillion {

class LogView;

class MainWindow : public QMainWindow, public ShellView {
  Q_OBJECT

 public:
  // run carries out one calculation, on a thread of its own; directory is
  // where pi_rec.dat lives; platform gives the clock that times the runs.
  MainWindow(Platform& platform, ProgressLog& log, const RunFunction& run, const std::string& directory,
             QWidget* parent = nullptr);
  ~MainWindow() override;

  // Reads the record (creating it empty when there is none, and removing
  // what killed processes left beside it) and shows the results table.
  void Start() { shell_.Start(Shell::StartMode::Window); }

  Shell& GetShell() { return shell_; }
  LogView* View() const { return view_; }
  QAction* CalculateAction() const { return calculate_; }
  QAction* AboutAction() const { return about_; }
  QAction* HelpAction() const { return help_; }
  QAction* StopAction() const { return stop_; }
  HelpWindow* Help() const { return helpWindow_; }
  // The absolute path of the directory that holds the window's files, as
  // the About box and the help page show it.
  const QString& FilesDirectory() const { return filesDirectory_; }

  // ShellView
  std::int32_t RunSizeDialog() override;
  bool AskYesNo(std::string_view caption, std::string_view text) override;
  void ShowAbout() override;
  void ShowHelp() override;
  void ShowMessage(std::string_view caption, std::string_view text) override;
  void SetStopCommand(bool present) override;
  void RedrawLog() override;

 signals:
  // A Calculate command has been carried out to its end (whatever came of it).
  void calculateDone();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  LogView* view_;
  QAction* calculate_;
  QAction* about_;
  QAction* help_;
  QAction* stop_;
  QPointer<HelpWindow> helpWindow_;
  QString filesDirectory_;
  Shell shell_;
};

}  // namespace quillion
