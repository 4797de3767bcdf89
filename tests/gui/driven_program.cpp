// The desktop program as a process of its own, driven from inside as a user
// would drive it, for the tests that end it from outside (signals, limits).
// It starts one calculation at once and answers every dialog and box: the
// size dialog with the size given, every box with OK (Yes for a question).
// On standard output it prints the log as it grows, each dialog and box as
// "box <caption>: <text>", and "calculate done" when the command has ended.
//
//   quillion-driven SIZE-INDEX [--start-when FILE] [--hold-box CAPTION]
//                   [--press-stop-after TEXT] [--close-after TEXT] [--quit-after-run]
//
// --start-when waits with the calculation until FILE exists; --hold-box
// leaves the boxes with that caption open (unanswered); --press-stop-after
// chooses Stop as soon as the log shows TEXT; --close-after
// closes the window as soon as the log shows TEXT; --quit-after-run closes it
// once the Calculate command has ended.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "gui/log_view.h"
#include "gui/main_window.h"
#include "gui/program.h"

namespace {

using quillion::MainWindow;

struct Script {
  int sizeIndex = 0;
  std::string startWhen;
  std::string holdBox;
  std::string pressStopAfter;
  std::string closeAfter;
  bool quitAfterRun = false;
};

void Print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

class Driver : public QObject {
 public:
  Driver(MainWindow& window, Script script) : QObject(&window), window_(window), script_(std::move(script)) {
    connect(&window_, &MainWindow::calculateDone, this, [this] {
      Print("calculate done\n");
      if (script_.quitAfterRun) window_.close();
    });
    timer_.callOnTimeout(this, [this] { Poll(); });
    timer_.start(2);
  }

 private:
  void Poll() {
    if (!started_ && (script_.startWhen.empty() || ::access(script_.startWhen.c_str(), F_OK) == 0)) {
      started_ = true;
      window_.CalculateAction()->trigger();
    }
    const quillion::ProgressLog& log = window_.View()->Log();
    const std::string_view text = log.Text();
    if (log.Generation() != generation_ || text.size() < printed_) {
      generation_ = log.Generation();
      printed_ = 0;
    }
    if (text.size() > printed_) Print(std::string(text.substr(printed_)));
    printed_ = text.size();
    if (!script_.pressStopAfter.empty() && !stopPressed_ &&
        text.find(script_.pressStopAfter) != std::string_view::npos) {
      stopPressed_ = true;
      QTimer::singleShot(0, &window_, [this] { window_.StopAction()->trigger(); });
    }
    if (!script_.closeAfter.empty() && !closed_ && text.find(script_.closeAfter) != std::string_view::npos) {
      closed_ = true;
      Print("closing the window\n");
      window_.close();
    }

    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible() || modal == answered_) return;
    answered_ = modal;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      Print("box " + box->windowTitle().toStdString() + ": " + box->text().toStdString() + "\n");
      if (box->windowTitle().toStdString() == script_.holdBox) return;
      QAbstractButton* button = box->button(QMessageBox::Ok);
      if (button == nullptr) button = box->button(QMessageBox::Yes);
      if (button != nullptr) button->click();
    } else if (auto* sizes = modal->findChild<QComboBox*>()) {
      Print("box " + modal->windowTitle().toStdString() + "\n");
      sizes->setCurrentIndex(script_.sizeIndex);
      if (auto* ok = modal->findChild<QPushButton*>()) ok->click();
    }
  }

  MainWindow& window_;
  Script script_;
  QTimer timer_;
  QPointer<QWidget> answered_;
  std::uint32_t generation_ = 0;
  std::size_t printed_ = 0;
  bool started_ = false;
  bool stopPressed_ = false;
  bool closed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  Script script;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--press-stop-after" && i + 1 < argc) {
      script.pressStopAfter = argv[++i];
    } else if (arg == "--hold-box" && i + 1 < argc) {
      script.holdBox = argv[++i];
    } else if (arg == "--start-when" && i + 1 < argc) {
      script.startWhen = argv[++i];
    } else if (arg == "--close-after" && i + 1 < argc) {
      script.closeAfter = argv[++i];
    } else if (arg == "--quit-after-run") {
      script.quitAfterRun = true;
    } else {
      script.sizeIndex = std::atoi(arg.c_str());
    }
  }
  return quillion::RunDesktopProgram(argc, argv, [&script](MainWindow& window) { new Driver(window, script); });
}
