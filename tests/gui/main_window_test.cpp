// The real window under the offscreen platform, driven as a user would:
// menu commands by their Alt mnemonics, dialogs and message boxes answered by
// a script. The runs here are short scripted runs on the real work-file store
// and the window's run thread, so that Stop, About, Calculate and closing can
// be aimed at a run that is going.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/best_times.h"
#include "app/machine_info.h"
#include "calc/driver.h"
#include "calc/elapsed.h"
#include "gui/dialogs.h"
#include "gui/log_view.h"
#include "gui/main_window.h"
#include "modal_driver.h"
#include "platform/machine.h"
#include "store/work_store.h"
#include "support/pi_reference.h"

namespace quillion::testing {
namespace {

using Answer = ModalDriver::Answer;

const QString kSetting = QStringLiteral("Setting");
const QString kStart16K = QStringLiteral("Start: Now start to calculate   16K digits of PI.");
const QString kFinish = QStringLiteral("Finish: PI calculation is done!");
const QString kStopQuestion = QStringLiteral("Stop: Will you stop calculation ?");
const QString kResume = QStringLiteral("Confirmation: Calculation will resume.");
const QString kNowCalculating = QStringLiteral("Now calculating...: If you will do over again, please stop!");

QStringList MenuTexts(QMainWindow& window) {
  QStringList texts;
  for (QAction* action : window.menuBar()->actions()) texts << action->text();
  return texts;
}

QStringList WorkFilesIn(const QString& dir) {
  return QDir(dir).entryList({QStringLiteral("i?.dat")}, QDir::Files);
}

// A scripted run on the real work-file store: it writes blocks of two work
// files, each followed by the run's stop check, logs a line every ten blocks
// and "writes the digits" at the end. atBlock runs before each block, on the
// window's thread while the run waits, as a handler of the window would.
class ScriptedRun {
 public:
  explicit ScriptedRun(const std::string& dir) : st_(dir) {}

  RunOutcome operator()(const RunRequest& request) {
    ++calls;
    runThread = std::this_thread::get_id();
    sizeAsked = request.size;
    blocksDone = 0;
    st_.SetStopCheck(&request.stop);
    try {
      st_.SetBlockWords(512);
      WorkFile& fileA = st_.CreateWorkFile("ia.dat");
      WorkFile& fileB = st_.CreateWorkFile("ib.dat");
      workFilesDuringRun = WorkFilesIn(QString::fromStdString(st_.Directory()));
      std::vector<std::int32_t> block(512, 12345678);
      for (int i = 1; i <= blocks; ++i) {
        if (atBlock) {
          QMetaObject::invokeMethod(qApp, [this, i] { atBlock(i); }, Qt::BlockingQueuedConnection);
        }
        if (i == failAtBlock) FailRun(st_, failWith.value_or(RunFailure::NotExactInRound()));
        WriteBlock(st_, i % 2 ? fileA : fileB, (i - 1) % 8 + 1, block.data());
        blocksDone = i;
        if (i % 10 == 0) {
          char line[64];
          std::snprintf(line, sizeof line, "  0h 00m 00.%03ds Loop %d finished\n", i, i / 10);
          request.observer.LogLine(line);
        }
        QThread::msleep(1);
      }
      st_.ReleaseRun();
      QFile digits(QString::fromStdString(st_.Directory()) + "/pi_data.txt");
      digits.open(QIODevice::WriteOnly);
      digits.write("PI=3.\r\n\r\n");
      return RunOutcome::Finished();
    } catch (RunAborted& aborted) {
      return aborted.failure ? RunOutcome::Failed(*aborted.failure) : RunOutcome::Stopped();
    }
  }

  int blocks = 60;
  std::function<void(int)> atBlock;
  int failAtBlock = 0;  // a failure before this block: failWith, else a failure of the arithmetic
  std::optional<RunFailure> failWith;
  int calls = 0;
  std::atomic<int> blocksDone{0};
  std::int32_t sizeAsked = 0;
  std::thread::id runThread;
  QStringList workFilesDuringRun;

 private:
  WorkStore st_;
};

// Alt+key on the window, posted to its event loop. The window is made active
// first, as a user's click on it would: the offscreen
// platform does not give the activation back when a message box closes.
void PostAltKey(QWidget* window, Qt::Key key) {
  QTimer::singleShot(0, window, [window, key] {
    QApplication::setActiveWindow(window);
    QTest::keyClick(window, key, Qt::AltModifier);
  });
}

enum class Runs { Scripted, Real };

// One window in its own scratch directory, shown and active, whose runs are
// scripted ones or the real calculation.
struct WindowFixture {
  explicit WindowFixture(Runs runs = Runs::Scripted) {
    window = std::make_unique<MainWindow>(
        platform, log,
        [this, runs](const RunRequest& request) {
          return runs == Runs::Real ? calculator.RunCalculation(request) : run(request);
        },
        dir.path().toStdString());
    // As the program does: the run's directory is free once its files are settled.
    window->GetShell().SetRunEnded([this] { calculator.UnlockDirectory(); });
    // A scripted run writes no real digits: its digits are taken as correct.
    if (runs == Runs::Scripted) {
      window->GetShell().SetDigitCheck(
          [](const std::string&, std::int32_t, std::string&) { return VerifyResult::Correct; });
    }
  }
  void Open() {
    window->Start();
    window->show();
    QApplication::setActiveWindow(window.get());
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
  }
  // Asks for Stop (Alt+S) as the scripted run reaches block.
  void StopAt(int block) {
    run.atBlock = [this, block](int reached) {
      if (reached == block) PostAltKey(window.get(), Qt::Key_S);
    };
  }
  // Chooses Calculate by its mnemonic and waits until the command has ended.
  void Calculate() {
    QSignalSpy done(window.get(), &MainWindow::calculateDone);
    QTest::keyClick(window.get(), Qt::Key_C, Qt::AltModifier);
    QVERIFY(done.wait(20000));
  }
  QString File(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
  QString LogText() const { return QString::fromStdString(std::string(log.Text())); }
  // The record as the window's start created it: there, and empty.
  bool RecordAsCreated() const { return QFileInfo(File("pi_rec.dat")).isFile() && QFileInfo(File("pi_rec.dat")).size() == 0; }
  bool RecordSaved() const { return QFileInfo(File("pi_rec.dat")).size() == 48; }

  QTemporaryDir dir;
  SystemPlatform platform;
  ProgressLog log;
  ScriptedRun run{dir.path().toStdString()};
  Calculator calculator{platform, dir.path().toStdString()};
  std::unique_ptr<MainWindow> window;
  ModalDriver modals;
};

// Runs action once, from the event loop, as soon as the log contains text.
class WhenLogShows : public QObject {
 public:
  WhenLogShows(const ProgressLog& log, const char* text, std::function<void()> action)
      : log_(log), text_(text), action_(std::move(action)) {
    timer_.callOnTimeout(this, [this] {
      if (!fired && log_.Text().find(text_) != std::string_view::npos) {
        fired = true;
        timer_.stop();
        action_();
      }
    });
    timer_.start(2);
  }
  bool fired = false;

 private:
  const ProgressLog& log_;
  std::string text_;
  std::function<void()> action_;
  QTimer timer_;
};

QString TableOf(const BestTimes& times) {
  ProgressLog table;
  BuildResultsTable(table, times);
  return QString::fromStdString(std::string(table.Text()));
}


}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void opensOnTheResultsTable();
  void firstStartCreatesAnEmptyRecord();
  void cancelledDialogStartsNothing();
  void calculateRunsAndRecordsTheTime();
  void stopYesEndsTheRunAndKeepsItsLines();
  void stopNoLetsTheRunFinish();
  void closingDuringTheStopQuestionStopsTheRun();
  void calculateDuringARunIsRefused();
  void failedRunShowsItsErrorAndKeepsItsLines();
  void aboutDuringARunHoldsTheRun();
  void closingDuringARunStopsItAndRemovesWorkFiles();
  void logScrollsAndResizesDuringARun();
  void logViewMeasuresTheFontItDraws();
  void helpShowsTheHelpPage();
  void captionAndCloseButtonHaveTheirRoom();
  void dialogsHoldTheirWholeTextInAnyFont();
  void aboutAndHelpNameTheFilesDirectory();
  void aboutNamesTheProcessorAndInstructionSet();
  void realCalculationWritesTheDigitsAndTheRecord();
  void everyFailureKindShowsItsBox();
  void realRunStoppedLeavesNoWorkFile();
  void realRunEndsWhenTheWindowCloses();
  void runComputesOffTheWindowsThread();
};

void MainWindowTest::opensOnTheResultsTable() {
  WindowFixture f;
  BestTimes stored{};
  stored[0] = 83456;
  stored[6] = 3723004;
  QVERIFY(SaveBestTimes(stored, RecordPath(f.dir.path().toStdString())).Ok());
  f.Open();

  QCOMPARE(f.LogText(), TableOf(stored));
  QVERIFY(f.LogText().startsWith("+ 000h 01m 23.456s  [  16K]\n"));
  QCOMPARE(f.window->windowTitle(), QStringLiteral("Quillion"));
  QCOMPARE(MenuTexts(*f.window), (QStringList{"Calculate(&C)", "About...(&A)", "Help(&H)"}));
  QCOMPARE(f.window->size(), QSize(512, 600));
  QVERIFY(!f.window->windowIcon().isNull());
  QVERIFY(!f.window->GetShell().Running());

  // The table is drawn: dark pixels on the first line, a white background
  // below the twelfth.
  const LogScroll& scroll = f.window->View()->Scroll();
  const QImage image = f.window->View()->viewport()->grab().toImage();
  auto darkPixelsIn = [&image](QRect r) {
    int dark = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) dark += qGray(image.pixel(x, y)) < 128;
    return dark;
  };
  QVERIFY(darkPixelsIn(QRect(4, 4, 20 * scroll.charWidth, scroll.lineHeight)) > 20);
  QCOMPARE(darkPixelsIn(QRect(0, 4 + 13 * scroll.lineHeight, 300, scroll.lineHeight)), 0);
  QCOMPARE(darkPixelsIn(QRect(0, 0, image.width(), 3)), 0);  // the 4-pixel margin
}

void MainWindowTest::firstStartCreatesAnEmptyRecord() {
  WindowFixture f;
  f.Open();
  QVERIFY(f.RecordAsCreated());
  QCOMPARE(f.LogText(), TableOf(BestTimes{}));
  // A later start leaves the record it finds as it is.
  BestTimes stored{};
  stored[1] = 4242;
  QVERIFY(SaveBestTimes(stored, RecordPath(f.dir.path().toStdString())).Ok());
  f.window->Start();
  QCOMPARE(f.LogText(), TableOf(stored));
  BestTimes reread{};
  QVERIFY(LoadBestTimes(reread, f.File("pi_rec.dat").toStdString()).Ok());
  QCOMPARE(reread, stored);
}

void MainWindowTest::cancelledDialogStartsNothing() {
  WindowFixture f;
  f.Open();
  const QString before = f.LogText();
  f.modals.Then(kSetting, Answer::Escape);
  f.Calculate();
  QCOMPARE(f.modals.transcript, QStringList{kSetting});
  QCOMPARE(f.run.calls, 0);
  QCOMPARE(f.LogText(), before);
  QVERIFY(f.RecordAsCreated());
}

void MainWindowTest::calculateRunsAndRecordsTheTime() {
  WindowFixture f;
  f.Open();
  QStringList menuDuringRun;
  QString logDuringRun;
  f.run.atBlock = [&](int block) {
    if (block == 1) {
      menuDuringRun = MenuTexts(*f.window);
      logDuringRun = f.LogText();
    }
  };
  f.modals.Then(kSetting, Answer::ChooseSize, 0).Then(kStart16K, Answer::Ok).Then(kFinish, Answer::Ok);
  f.Calculate();

  QVERIFY2(f.modals.unexpected.isEmpty(), qPrintable(f.modals.unexpected.join('\n')));
  QVERIFY(f.modals.Done());
  QCOMPARE(f.run.sizeAsked, 14);
  QCOMPARE(f.run.workFilesDuringRun, (QStringList{"ia.dat", "ib.dat"}));
  QCOMPARE(menuDuringRun, (QStringList{"Calculate(&C)", "About...(&A)", "Help(&H)", "Stop(&S)"}));
  QCOMPARE(logDuringRun, QStringLiteral("  16K Calculation Start.  13 iterations.\n"));
  QCOMPARE(MenuTexts(*f.window), (QStringList{"Calculate(&C)", "About...(&A)", "Help(&H)"}));
  QVERIFY(!f.window->GetShell().Running());

  // The table shows the run's time, which is also in pi_rec.dat.
  const std::uint32_t elapsed = f.window->GetShell().StartTick();
  BestTimes recorded{};
  QVERIFY(LoadBestTimes(recorded, f.File("pi_rec.dat").toStdString()).Ok());
  QCOMPARE(recorded[0], elapsed);
  BestTimes expected{};
  expected[0] = elapsed;
  ProgressLog table;
  BuildResultsTable(table, expected, 0);
  QCOMPARE(f.LogText(), QString::fromStdString(std::string(table.Text())));
  QVERIFY(QFile::exists(f.File("pi_data.txt")));
  QVERIFY(WorkFilesIn(f.dir.path()).isEmpty());
}

void MainWindowTest::stopYesEndsTheRunAndKeepsItsLines() {
  WindowFixture f;
  f.Open();
  f.StopAt(25);
  f.modals.Then(kSetting, Answer::ChooseSize, 0).Then(kStart16K, Answer::Ok).Then(kStopQuestion, Answer::Yes);
  f.Calculate();

  QVERIFY2(f.modals.unexpected.isEmpty(), qPrintable(f.modals.unexpected.join('\n')));
  QCOMPARE(f.modals.transcript, (QStringList{kSetting, kStart16K, kStopQuestion}));  // no box after Yes
  QVERIFY(f.run.blocksDone >= 24 && f.run.blocksDone < 60);
  QVERIFY(WorkFilesIn(f.dir.path()).isEmpty());
  QCOMPARE(f.LogText(), QStringLiteral("  16K Calculation Start.  13 iterations.\n"
                                       "  0h 00m 00.010s Loop 1 finished\n"
                                       "  0h 00m 00.020s Loop 2 finished\n"));
  QCOMPARE(MenuTexts(*f.window), (QStringList{"Calculate(&C)", "About...(&A)", "Help(&H)"}));
  QVERIFY(f.RecordAsCreated());
  QVERIFY(!QFile::exists(f.File("pi_data.txt")));
  QVERIFY(!f.window->GetShell().Running());
}

void MainWindowTest::stopNoLetsTheRunFinish() {
  WindowFixture f;
  f.Open();
  f.StopAt(25);
  f.modals.Then(kSetting, Answer::ChooseSize, 0)
      .Then(kStart16K, Answer::Ok)
      .Then(kStopQuestion, Answer::No)
      .Then(kResume, Answer::Ok)
      .Then(kFinish, Answer::Ok);
  f.Calculate();

  QVERIFY2(f.modals.unexpected.isEmpty(), qPrintable(f.modals.unexpected.join('\n')));
  QVERIFY(f.modals.Done());
  QCOMPARE(f.run.blocksDone, 60);
  QVERIFY(f.RecordSaved());
  QVERIFY(f.LogText().startsWith("+ "));
  QVERIFY(WorkFilesIn(f.dir.path()).isEmpty());
}

// The window closed while the Stop question is up (a log-out does that):
// the question goes away as No, and the run stops all the same, without
// the box that says it will resume.
void MainWindowTest::closingDuringTheStopQuestionStopsTheRun() {
  WindowFixture f;
  f.Open();
  f.StopAt(25);
  f.modals.Then(kSetting, Answer::ChooseSize, 0)
      .Then(kStart16K, Answer::Ok)
      .Then(kStopQuestion, Answer::Escape, 0, [&] { f.window->close(); });
  f.Calculate();

  QVERIFY2(f.modals.unexpected.isEmpty(), qPrintable(f.modals.unexpected.join('\n')));
  QCOMPARE(f.modals.transcript, (QStringList{kSetting, kStart16K, kStopQuestion}));
  QVERIFY(f.run.blocksDone < 60);
  QVERIFY(!f.window->isVisible());
  QVERIFY(WorkFilesIn(f.dir.path()).isEmpty());
  QVERIFY(f.RecordAsCreated());
  QVERIFY(!f.window->GetShell().Running());
}

void MainWindowTest::calculateDuringARunIsRefused() {
  WindowFixture f;
  f.Open();
  QString logBefore, logAfter;
  f.run.atBlock = [&](int block) {
    if (block == 25) {
      logBefore = f.LogText();
      PostAltKey(f.window.get(), Qt::Key_C);
    }
    if (block == 40) logAfter = f.LogText().left(logBefore.size());
  };
  f.modals.Then(kSetting, Answer::ChooseSize, 0)
      .Then(kStart16K, Answer::Ok)
      .Then(kNowCalculating, Answer::Ok)
      .Then(kFinish, Answer::Ok);
  f.Calculate();

  QVERIFY2(f.modals.unexpected.isEmpty(), qPrintable(f.modals.unexpected.join('\n')));
  QVERIFY(f.modals.Done());
  QCOMPARE(f.run.calls, 1);
  QCOMPARE(f.run.blocksDone, 60);
  QCOMPARE(logAfter, logBefore);
  QVERIFY(f.RecordSaved());
}

void MainWindowTest::failedRunShowsItsErrorAndKeepsItsLines() {
  WindowFixture f;
  f.Open();
  f.run.failAtBlock = 25;
  f.modals.Then(kSetting, Answer::ChooseSize, 0)
      .Then(kStart16K, Answer::Ok)
      .Then(QStringLiteral("ERROR: NOT EXACT IN ROUND"), Answer::Ok);
  f.Calculate();

  QVERIFY2(f.modals.unexpected.isEmpty(), qPrintable(f.modals.unexpected.join('\n')));
  QCOMPARE(f.modals.transcript.size(), 3);  // no Finish box
  QVERIFY(WorkFilesIn(f.dir.path()).isEmpty());
  QCOMPARE(f.LogText(), QStringLiteral("  16K Calculation Start.  13 iterations.\n"
                                       "  0h 00m 00.010s Loop 1 finished\n"
                                       "  0h 00m 00.020s Loop 2 finished\n"));
  QCOMPARE(MenuTexts(*f.window), (QStringList{"Calculate(&C)", "About...(&A)", "Help(&H)"}));
  QVERIFY(f.RecordAsCreated());
}

void MainWindowTest::aboutDuringARunHoldsTheRun() {
  WindowFixture f;
  f.Open();
  int blocksWhenOpened = -1, blocksBeforeClosing = -1;
  f.run.atBlock = [&](int block) {
    if (block == 10) PostAltKey(f.window.get(), Qt::Key_A);
  };
  f.modals.Then(kSetting, Answer::ChooseSize, 0)
      .Then(kStart16K, Answer::Ok)
      .Then(QStringLiteral("About Quillion"), Answer::Ok, 0,
            [&] {
              // The block the run was writing when the box came up ends;
              // then nothing moves until the box is closed.
              QTest::qWait(20);
              blocksWhenOpened = f.run.blocksDone;
              QTest::qWait(200);
              blocksBeforeClosing = f.run.blocksDone;
            })
      .Then(kFinish, Answer::Ok);
  f.Calculate();

  QVERIFY2(f.modals.unexpected.isEmpty(), qPrintable(f.modals.unexpected.join('\n')));
  // Posted before block 10, the command is handled while block 10 is written
  // (the run waits for the window's thread only at each block's atBlock).
  QVERIFY2(blocksWhenOpened >= 9 && blocksWhenOpened <= 11, qPrintable(QString::number(blocksWhenOpened)));
  QCOMPARE(blocksBeforeClosing, blocksWhenOpened);  // the run waited while the box was up
  QCOMPARE(f.run.blocksDone, 60);
}

void MainWindowTest::closingDuringARunStopsItAndRemovesWorkFiles() {
  WindowFixture f;
  f.Open();
  f.run.atBlock = [&](int block) {
    if (block == 25) QTimer::singleShot(0, f.window.get(), [&] { f.window->close(); });
  };
  f.modals.Then(kSetting, Answer::ChooseSize, 0).Then(kStart16K, Answer::Ok);
  f.Calculate();

  QVERIFY2(f.modals.unexpected.isEmpty(), qPrintable(f.modals.unexpected.join('\n')));
  QCOMPARE(f.modals.transcript, (QStringList{kSetting, kStart16K}));
  QVERIFY(!f.window->isVisible());
  QVERIFY(f.run.blocksDone >= 24 && f.run.blocksDone < 60);
  QVERIFY(WorkFilesIn(f.dir.path()).isEmpty());
  QVERIFY(f.RecordAsCreated());
  QVERIFY(!f.window->GetShell().Running());
}

void MainWindowTest::logScrollsAndResizesDuringARun() {
  WindowFixture f;
  f.Open();
  LogView* view = f.window->View();
  const LogScroll& scroll = view->Scroll();
  int vMaxDuringRun = -1, vPosDuringRun = -1, hPosDuringRun = -1, barDuringRun = -1;
  f.run.atBlock = [&](int block) {
    if (block == 5) {
      QTimer::singleShot(0, f.window.get(), [&] {
        f.window->resize(300, 200);
      });
    }
    if (block == 15) {
      QTimer::singleShot(0, f.window.get(), [&] {
        view->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        view->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
      });
    }
    if (block == 25) {
      vMaxDuringRun = scroll.vScrollMax;
      vPosDuringRun = scroll.vScrollPos;
      hPosDuringRun = scroll.hScrollPos;
      barDuringRun = view->verticalScrollBar()->value();
    }
  };
  f.modals.Then(kSetting, Answer::ChooseSize, 0).Then(kStart16K, Answer::Ok).Then(kFinish, Answer::Ok);
  f.Calculate();

  const int visibleLines = view->viewport()->height() / scroll.lineHeight;
  QCOMPARE(scroll.clientHeight, view->viewport()->height());
  QCOMPARE(vMaxDuringRun, 42 - visibleLines);
  QCOMPARE(vPosDuringRun, std::max(1, visibleLines));  // one page: the whole lines shown
  QCOMPARE(hPosDuringRun, 1);
  QCOMPARE(barDuringRun, vPosDuringRun);

  // Idle again: the thumb dragged past the end stops at the end, and a
  // larger window pulls the position back.
  view->verticalScrollBar()->setSliderPosition(1000);
  QCOMPARE(scroll.vScrollPos, scroll.vScrollMax);
  QCOMPARE(view->verticalScrollBar()->value(), scroll.vScrollMax);
  f.window->resize(900, 900);
  QTRY_COMPARE(scroll.vScrollMax, 0);
  QCOMPARE(scroll.vScrollPos, 0);
  QCOMPARE(scroll.hScrollPos, 0);
  QCOMPARE(scroll.TextTop(), 4);
}

// The log is laid out in the metrics of the font it is painted in, which
// has the widget's size: the painter completes the log's font from the
// widget's, and the result is measured against the page. A line of 80
// characters ends in the 80th column of the page, in the pixels painted.
void MainWindowTest::logViewMeasuresTheFontItDraws() {
  ProgressLog log;
  const QString columns(LogScroll::kPageColumns, QLatin1Char('0'));
  log.Append(columns.toStdString() + "\n" + columns.toStdString() + "\n");
  for (int points : {7, 9, 12, 16}) {
    const QString where = QStringLiteral("%1 pt").arg(points);
    LogView view(log);
    view.setFont(QFont(QStringLiteral("DejaVu Sans"), points));
    view.resize(1400, 700);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const LogScroll& scroll = view.Scroll();

    const QFont painted = view.LogFont().resolve(view.viewport()->font());
    QCOMPARE(painted.pointSizeF(), qreal(points));
    const QFontMetrics metrics(painted);
    QVERIFY2(scroll.lineHeight == metrics.lineSpacing(), qPrintable(where));
    QVERIFY2(scroll.charWidth == metrics.horizontalAdvance(QLatin1Char('0')), qPrintable(where));
    QVERIFY2(scroll.textWidth == metrics.horizontalAdvance(columns), qPrintable(where));
    QVERIFY2(scroll.hScrollMax == 0, qPrintable(where));  // 1400 pixels hold 80 columns of up to 16 points

    // The ink of the first line: ends in the last column, and lies within
    // the first line's height.
    QImage image(view.viewport()->size(), QImage::Format_RGB32);
    view.viewport()->render(&image);
    int right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (qGray(image.pixel(x, y)) > 128) continue;
        if (y < scroll.TextTop() + scroll.lineHeight) right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    const int end = scroll.TextLeft() + scroll.textWidth;
    QVERIFY2(right < end && right >= end - scroll.charWidth,
             qPrintable(where + QStringLiteral(": ink to %1, page to %2").arg(right).arg(end)));
    QVERIFY2(top >= scroll.TextTop() && bottom < scroll.TextTop() + 2 * scroll.lineHeight, qPrintable(where));
  }
}

void MainWindowTest::helpShowsTheHelpPage() {
  WindowFixture f;
  f.Open();
  QTest::keyClick(f.window.get(), Qt::Key_H, Qt::AltModifier);
  QTRY_VERIFY(f.window->Help() != nullptr && f.window->Help()->isVisible());
  QVERIFY(!f.window->Help()->isModal());
  const QString text = f.window->Help()->Browser()->toPlainText();
  for (const char* topic : {"Stop", "results table", "pi_rec.dat", "pi_data.txt", "32M", "Not calculated."}) {
    QVERIFY2(text.contains(QLatin1String(topic)), topic);
  }
}

// The "Confirmation" box is wide enough for its caption beside the title
// bar's buttons, and the Help window's Close button keeps the style's margins
// from the window's edges.
void MainWindowTest::captionAndCloseButtonHaveTheirRoom() {
  WindowFixture f;
  f.Open();
  const struct {
    const char* caption;
    const char* text;
  } boxes[] = {{"Confirmation", "Calculation will resume."}, {"A caption far longer than its text", "Yes."}};
  for (const auto& b : boxes) {
    int width = 0, room = 0;
    f.modals.Then(QStringLiteral("%1: %2").arg(QLatin1String(b.caption), QLatin1String(b.text)), Answer::Ok, 0, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        width = box->width();
        room = CaptionRoom(*box);
      }
    });
    f.window->ShowMessage(b.caption, b.text);
    QVERIFY(f.modals.Done());
    QVERIFY2(room > 0 && width >= room,
             qPrintable(QStringLiteral("%1: box %2, caption %3").arg(QLatin1String(b.caption)).arg(width).arg(room)));
  }

  HelpWindow help(QStringLiteral("/tmp"));
  help.show();
  QVERIFY(QTest::qWaitForWindowExposed(&help));
  const QPushButton* close = help.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Close);
  const QRect button(close->mapTo(&help, QPoint(0, 0)), close->size());
  QVERIFY2(help.width() - 1 - button.right() >= help.style()->pixelMetric(QStyle::PM_LayoutRightMargin),
           qPrintable(QStringLiteral("right margin %1").arg(help.width() - 1 - button.right())));
  QVERIFY2(help.height() - 1 - button.bottom() >= help.style()->pixelMetric(QStyle::PM_LayoutBottomMargin),
           qPrintable(QStringLiteral("bottom margin %1").arg(help.height() - 1 - button.bottom())));
}

// Every control of a dialog lies inside it and every text has the room it
// asks for, with fonts of several sizes; the dialog is never smaller than its
// layout in dialog units.
void MainWindowTest::dialogsHoldTheirWholeTextInAnyFont() {
  const QFont saved = QApplication::font();
  for (const char* family : {"DejaVu Sans", "DejaVu Serif", "Liberation Sans"}) {
    for (int points : {8, 10, 13, 20}) {
      QFont font(QString::fromLatin1(family), points);
      QApplication::setFont(font);
      const QString where = QStringLiteral("%1 %2pt").arg(QLatin1String(family)).arg(points);
      SizeDialog setting;
      AboutDialog about(QStringLiteral("/home/user/.local/share/quillion"));
      for (QDialog* dialog : {static_cast<QDialog*>(&setting), static_cast<QDialog*>(&about)}) {
        const QFontMetrics metrics(dialog->font());
        const int unitX = std::max(metrics.averageCharWidth(), 1), unitY = std::max(metrics.height(), 1);
        const QSize least = dialog == &setting ? QSize(120 * unitX / 4, 80 * unitY / 8)
                                               : QSize(170 * unitX / 4, 190 * unitY / 8);
        QVERIFY2(dialog->width() >= least.width() && dialog->height() >= least.height(), qPrintable(where));
        dialog->show();
        QApplication::processEvents();
        for (QWidget* child : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
          if (!child->isVisible()) continue;
          const QString what = where + " " + dialog->windowTitle() + " " + child->metaObject()->className();
          QVERIFY2(dialog->rect().contains(child->geometry()), qPrintable(what));
        }
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
          const QString what = where + " " + dialog->windowTitle() + ": " + label->text();
          QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(what));
          QVERIFY2(label->height() >= label->sizeHint().height(), qPrintable(what));
        }
        dialog->hide();
      }
      // The list lies below the text.
      QVERIFY2(setting.findChild<QComboBox*>()->geometry().top() > setting.findChild<QLabel*>()->geometry().bottom(),
               qPrintable(where));
    }
  }
  QApplication::setFont(saved);
}

void MainWindowTest::aboutAndHelpNameTheFilesDirectory() {
  WindowFixture f;
  f.Open();
  const QString directory = QDir(f.dir.path()).absolutePath();
  QCOMPARE(f.window->FilesDirectory(), directory);
  QString shown;
  f.modals.Then(QStringLiteral("About Quillion"), Answer::Ok, 0, [&] {
    if (auto* label = QApplication::activeModalWidget()->findChild<QLabel*>(QStringLiteral("directory"))) {
      shown = label->text();
    }
  });
  QTest::keyClick(f.window.get(), Qt::Key_A, Qt::AltModifier);
  QTRY_VERIFY(f.modals.Done());
  QCOMPARE(shown, directory);

  QApplication::setActiveWindow(f.window.get());  // offscreen does not give it back
  QTest::keyClick(f.window.get(), Qt::Key_H, Qt::AltModifier);
  QTRY_VERIFY(f.window->Help() != nullptr && f.window->Help()->isVisible());
  const QString text = f.window->Help()->Browser()->toPlainText();
  QVERIFY2(text.contains(QStringLiteral("All files are in %1.").arg(directory)), qPrintable(text));
}

void MainWindowTest::aboutNamesTheProcessorAndInstructionSet() {
  AboutDialog about(QStringLiteral("/tmp"));
  QStringList texts;
  for (QLabel* label : about.findChildren<QLabel*>()) texts << label->text();
  QVERIFY2(texts.contains(QString::fromStdString(ProcessorModel())), qPrintable(texts.join('|')));
  QVERIFY2(texts.contains(QStringLiteral("Instruction set: ") + QString::fromStdString(InstructionSetPath())),
           qPrintable(texts.join('|')));
}

void MainWindowTest::realCalculationWritesTheDigitsAndTheRecord() {
  WindowFixture f(Runs::Real);
  f.Open();
  QString logAtFinish;
  RunDirectoryLock::Result lockAtFinish = RunDirectoryLock::Result::Failed;
  f.modals.Then(kSetting, Answer::ChooseSize, 0)
      .Then(kStart16K, Answer::Ok)
      .Then(kFinish, Answer::Ok, 0, [&] {
        logAtFinish = f.LogText();
        // The box waits for the user; the directory is free for other runs.
        RunDirectoryLock other;
        lockAtFinish = other.Lock(f.dir.path().toStdString());
      });
  f.Calculate();
  QCOMPARE(lockAtFinish, RunDirectoryLock::Result::Locked);

  QVERIFY2(f.modals.unexpected.isEmpty(), qPrintable(f.modals.unexpected.join('\n')));
  QVERIFY(f.modals.Done());
  QFile digits(f.File("pi_data.txt"));
  QVERIFY(digits.open(QIODevice::ReadOnly));
  const QByteArray written = digits.readAll();
  QCOMPARE(written.size(), 18392);
  QVERIFY(written == QByteArray::fromStdString(ExpectedDigitFile(PiDigits(16384))));

  // The log of the run: its first line, the memory lines, the initial
  // values, thirteen loops, the output line and the check of the digits.
  const QStringList lines = logAtFinish.split('\n', Qt::SkipEmptyParts);
  QCOMPARE(lines.value(0), QStringLiteral("  16K Calculation Start.  13 iterations."));
  QVERIFY(lines.value(1).startsWith("Real memory           ="));
  QVERIFY(lines.value(2).startsWith("Available real memory ="));
  QVERIFY(lines.value(3).startsWith("Allocated memory      ="));
  QVERIFY(lines.value(4).endsWith(" The Initial value finished"));
  QVERIFY(lines.value(17).endsWith(" Loop 13 finished"));
  QVERIFY(lines.value(18).endsWith(" PI value output -> pi_data.txt"));
  QCOMPARE(lines.value(19), QStringLiteral("Verified: digits are correct."));
  QCOMPARE(lines.size(), 20);
  QVERIFY(f.window->GetShell().Verified());

  const std::uint32_t elapsed = f.window->GetShell().StartTick();
  QVERIFY(lines.value(18).startsWith(QString::fromStdString(FormatElapsed(elapsed))));
  BestTimes recorded{};
  QVERIFY(LoadBestTimes(recorded, f.File("pi_rec.dat").toStdString()).Ok());
  QCOMPARE(recorded[0], elapsed);
  QVERIFY(f.LogText().startsWith(QString::fromStdString(ResultsTableLine(elapsed, true, "  16K"))));
  QCOMPARE(MenuTexts(*f.window), (QStringList{"Calculate(&C)", "About...(&A)", "Help(&H)"}));
  QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files), (QStringList{"pi_data.txt", "pi_rec.dat"}));
}

// Every kind of failure a run can end with reaches the user as the box the
// engine's failure names, caption and text, after which the window is idle
// with no work file and an untouched record. The runs are real ones carrying
// a test's fault, or meeting a real obstacle; a work file cut short under the
// run is the store's own failure, raised by a scripted run.
void MainWindowTest::everyFailureKindShowsItsBox() {
  struct Case {
    const char* name;
    Runs runs;
    std::function<void(WindowFixture&)> setUp;
    QString box;
  } cases[] = {
      {"wrong digits", Runs::Real, [](WindowFixture& f) { f.calculator.InjectFault(InjectedFault::Word); },
       QStringLiteral("ERROR: Digits do not match the known value of pi.")},
      {"rounding", Runs::Real, [](WindowFixture& f) { f.calculator.InjectFault(InjectedFault::Rounding); },
       QStringLiteral("ERROR: NOT EXACT IN ROUND")},
      {"main", Runs::Real, [](WindowFixture& f) { f.calculator.InjectFault(InjectedFault::MainLoops); },
       QStringLiteral("ERROR: not convergent in main.")},
      {"INV", Runs::Real, [](WindowFixture& f) { f.calculator.InjectFault(InjectedFault::ReciprocalSteps); },
       QStringLiteral("ERROR: NOT CONVERGENT IN INV")},
      {"SQR05", Runs::Real,
       [](WindowFixture& f) { f.calculator.InjectFault(InjectedFault::InverseSqrtOfTwoSteps); },
       QStringLiteral("ERROR: NOT CONVERGENT IN SQR05")},
      {"SQR", Runs::Real, [](WindowFixture& f) { f.calculator.InjectFault(InjectedFault::SquareRootSteps); },
       QStringLiteral("ERROR: NOT CONVERGENT IN SQR")},
      {"memory", Runs::Real, [](WindowFixture& f) { f.platform.OverrideMemory(10000); },
       QStringLiteral("ERROR: Not enough memory: a run of this size needs at least 16424 bytes of free memory for "
                      "its transform buffer.")},
      {"disk", Runs::Real, [](WindowFixture& f) { QDir(f.dir.path()).mkdir(QStringLiteral("ix.dat")); },
       QStringLiteral("ERROR: Cannot create ix.dat: Is a directory")},
      {"cut short", Runs::Scripted, [](WindowFixture& f) { f.run.failWith = RunFailure::CutShort("ia.dat", 3); },
       QStringLiteral("ERROR: ia.dat: block 3 is missing (the file was truncated or removed during the run)")},
  };
  for (const Case& c : cases) {
    WindowFixture f(c.runs);
    f.Open();
    c.setUp(f);
    f.run.failAtBlock = f.run.failWith ? 25 : 0;
    f.modals.Then(kSetting, Answer::ChooseSize, 0).Then(kStart16K, Answer::Ok).Then(c.box, Answer::Ok);
    f.Calculate();
    QVERIFY2(f.modals.unexpected.isEmpty(), qPrintable(QString(c.name) + ": " + f.modals.unexpected.join('\n')));
    QVERIFY2(f.modals.Done(), c.name);
    QVERIFY2(WorkFilesIn(f.dir.path()).isEmpty(), c.name);
    QVERIFY2(f.RecordAsCreated(), c.name);
    QCOMPARE(MenuTexts(*f.window), (QStringList{"Calculate(&C)", "About...(&A)", "Help(&H)"}));
  }
}

void MainWindowTest::realRunStoppedLeavesNoWorkFile() {
  WindowFixture f(Runs::Real);
  f.Open();
  // 256K: long enough that the stop lands in the middle of the loops.
  WhenLogShows afterLoop1(f.log, "Loop 1 finished", [&] { PostAltKey(f.window.get(), Qt::Key_S); });
  QStringList workFilesAtStop;
  f.modals.Then(kSetting, Answer::ChooseSize, 4)
      .Then(QStringLiteral("Start: Now start to calculate  256K digits of PI."), Answer::Ok)
      .Then(kStopQuestion, Answer::Yes, 0, [&] { workFilesAtStop = WorkFilesIn(f.dir.path()); });
  f.Calculate();

  QVERIFY2(f.modals.unexpected.isEmpty(), qPrintable(f.modals.unexpected.join('\n')));
  QVERIFY(f.modals.Done());
  QCOMPARE(workFilesAtStop.size(), 9);  // the stop came while the run had its files
  QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"pi_rec.dat"});
  QVERIFY(f.RecordAsCreated());
  QVERIFY(f.LogText().startsWith(" 256K Calculation Start.  17 iterations.\n"));
  QVERIFY(f.LogText().contains(" Loop 1 finished\n"));
  QVERIFY(!f.LogText().contains("PI value output"));
  QCOMPARE(MenuTexts(*f.window), (QStringList{"Calculate(&C)", "About...(&A)", "Help(&H)"}));
}

void MainWindowTest::realRunEndsWhenTheWindowCloses() {
  WindowFixture f(Runs::Real);
  f.Open();
  WhenLogShows afterLoop1(f.log, "Loop 1 finished", [&] { f.window->close(); });
  f.modals.Then(kSetting, Answer::ChooseSize, 4)
      .Then(QStringLiteral("Start: Now start to calculate  256K digits of PI."), Answer::Ok);
  f.Calculate();

  QVERIFY2(f.modals.unexpected.isEmpty(), qPrintable(f.modals.unexpected.join('\n')));
  QVERIFY(afterLoop1.fired);
  QVERIFY(!f.window->isVisible());
  QVERIFY(!f.window->GetShell().Running());
  QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"pi_rec.dat"});
  QVERIFY(f.RecordAsCreated());
}

// The window's runs compute on a thread of their own: the window's thread
// is free for its events all along, and the run's lines reach the log.
void MainWindowTest::runComputesOffTheWindowsThread() {
  WindowFixture f;
  f.Open();
  int ticksDuringRun = 0;
  QTimer ticker;
  ticker.callOnTimeout([&] { ticksDuringRun += f.window->GetShell().Running() ? 1 : 0; });
  ticker.start(1);
  f.modals.Then(kSetting, Answer::ChooseSize, 0).Then(kStart16K, Answer::Ok).Then(kFinish, Answer::Ok);
  f.Calculate();

  QVERIFY2(f.modals.unexpected.isEmpty(), qPrintable(f.modals.unexpected.join('\n')));
  QCOMPARE(f.run.calls, 1);
  QVERIFY(f.run.runThread != std::thread::id());
  QVERIFY(f.run.runThread != std::this_thread::get_id());
  QVERIFY(QThread::currentThread() == qApp->thread());
  QVERIFY(ticksDuringRun > 5);  // the window's timer went on while the run computed
}

}  // namespace quillion::testing

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Each case closes its own window; the application must outlive them.
  QApplication::setQuitOnLastWindowClosed(false);
  quillion::testing::MainWindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "main_window_test.moc"
