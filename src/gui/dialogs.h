// The program's dialogs: "Setting" (the choice of length), "About Quillion"
// and the help page. Their layouts are given in dialog units (a quarter of
// the average character width, an eighth of the character height of the
// dialog's font), so they keep their proportions with any font.
#pragma once

#include <cstdint>

#include <QDialog>

class QComboBox;
class QMessageBox;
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

// Widens a message box, before it is shown, to the room its caption needs in
// the title bar: the caption in a bold face of the box's font, and at each
// end the title bar's buttons (the window menu, minimise, maximise, close),
// each as wide as the title bar is high. A box sized for its text alone has
// its caption cut short beside the buttons.
void FitCaption(QMessageBox& box);
// That room, in pixels.
int CaptionRoom(const QMessageBox& box);

}  // namespace quillion
