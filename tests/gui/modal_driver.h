// Answers the modal dialogs and message boxes that the window opens, one
// scripted answer after the other, and keeps a transcript of everything that
// was shown ("caption: text" for a message box, the caption for a dialog).
// A modal that the script does not expect is noted and dismissed, so a
// failing test ends instead of hanging.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>

namespace quillion::testing {

class ModalDriver : public QObject {
  Q_OBJECT

 public:
  enum class Answer { Ok, Yes, No, Escape, ChooseSize };

  ModalDriver();

  // The next modal must be `shown` (as in the transcript); it is answered with
  // `answer`. For ChooseSize, sizeIndex is the entry of the list to take.
  // whileOpen runs first, while the modal is still up.
  ModalDriver& Then(const QString& shown, Answer answer, int sizeIndex = 0,
                    std::function<void()> whileOpen = nullptr);

  QStringList transcript;
  QStringList unexpected;
  bool Done() const { return steps_.empty(); }

 private:
  struct Step {
    QString shown;
    Answer answer;
    int sizeIndex;
    std::function<void()> whileOpen;
  };

  void Poll();
  static QString Describe(QWidget* modal);

  QTimer timer_;
  std::deque<Step> steps_;
  QPointer<QWidget> handled_;
  bool busy_ = false;
};

}  // namespace quillion::testing
