// The program's dialogs: "Setting" (the choice of length), "About Quillion"
// and the help page. Their layouts are given in dialog units (a quarter of
// the average character width, an eighth of the character height of the
// dialog's font), so they keep their proportions with any font.
#pragma once

#include <cstdint>

#include <QDialog>

class QComboBox;
class QTextBrowser;

namespace quillion {

class SizeDialog : public QDialog {
  Q_OBJECT

 public:
  explicit SizeDialog(QWidget* parent = nullptr);

  // Runs the dialog: the chosen size (14 ... 25), or 0 when it was cancelled
  // with Escape or the close box.
  std::int32_t Choose();

 private:
  QComboBox* sizes_;
};

class AboutDialog : public QDialog {
  Q_OBJECT

 public:
  // directory: where the window's files are, shown in full.
  explicit AboutDialog(const QString& directory, QWidget* parent = nullptr);
};

// The help page shipped with the program, in a window of its own that stays
// open beside the main window (also during a run). Its section on the files
// names the directory they are in.
class HelpWindow : public QDialog {
  Q_OBJECT

 public:
  explicit HelpWindow(const QString& directory, QWidget* parent = nullptr);
  QTextBrowser* Browser() const { return browser_; }

 private:
  QTextBrowser* browser_;
};

}  // namespace quillion
