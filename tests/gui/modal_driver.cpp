/*
 * A 5 ms timer polls for the active modal widget, logs each newly shown one in the transcript and
 * matches it against the front scripted step. On a match the step is popped, its callback runs,
 * and its answer is given; otherwise the modal is listed as unexpected and dismissed. The busy_
 * flag stops a nested timer tick from handling a modal while another is being answered.
 */
#include "modal_driver.h"

#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace quillion::testing {

ModalDriver::ModalDriver() {
  connect(&timer_, &QTimer::timeout, this, &ModalDriver::Poll);
  timer_.start(5);
}

ModalDriver& ModalDriver::Then(const QString& shown, Answer answer, int sizeIndex, std::function<void()> whileOpen) {
  steps_.push_back({shown, answer, sizeIndex, std::move(whileOpen)});
  return *this;
}

QString ModalDriver::Describe(QWidget* modal) {
  if (auto* box = qobject_cast<QMessageBox*>(modal)) return box->windowTitle() + ": " + box->text();
  return modal->windowTitle();
}

void ModalDriver::Poll() {
  if (busy_) return;
  QWidget* modal = QApplication::activeModalWidget();
  // handled_ is a QPointer, so it reads null once the answered modal is destroyed, and a later
  // modal at the same address is still handled.
  if (modal == nullptr || !modal->isVisible() || modal == handled_) return;
  busy_ = true;
  handled_ = modal;
  const QString shown = Describe(modal);
  transcript << shown;
  if (steps_.empty() || steps_.front().shown != shown) {
    unexpected << shown;
    QTest::keyClick(modal, Qt::Key_Escape);
    // If Escape left the same message box active, it is closed by its OK button, or rejected when
    // it has none.
    if (modal == QApplication::activeModalWidget()) {
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
      }
    }
    busy_ = false;
    return;
  }
  Step step = std::move(steps_.front());
  steps_.pop_front();
  if (step.whileOpen) step.whileOpen();
  auto* box = qobject_cast<QMessageBox*>(modal);
  switch (step.answer) {
    case Answer::Ok:
      if (box) {
        box->button(QMessageBox::Ok)->click();
      } else {
        QTest::keyClick(modal, Qt::Key_Return);
      }
      break;
    case Answer::Yes: box->button(QMessageBox::Yes)->click(); break;
    case Answer::No: box->button(QMessageBox::No)->click(); break;
    case Answer::Escape: QTest::keyClick(modal, Qt::Key_Escape); break;
    case Answer::ChooseSize:
      // The first combo box found in the dialog takes the step's index, so sizeIndex 2 picks its
      // third entry.
      modal->findChild<QComboBox*>()->setCurrentIndex(step.sizeIndex);
      QTest::keyClick(modal, Qt::Key_Return);  // the default button, OK
      break;
  }
  busy_ = false;
}

}  // namespace quillion::testing
