#include "app/shell.h"

#include <sys/stat.h>

#include <utility>

#include "calc/digits.h"
#include "calc/elapsed.h"
#include "platform/format_line.h"
#include "store/work_file.h"

namespace quillion {

Shell::Shell(Platform& platform, ProgressLog& log, ShellView& view, RunFunction run, std::string directory)
    : platform_(platform),
      log_(log),
      view_(view),
      run_(std::move(run)),
      directory_(directory.empty() ? std::string(".") : directory),
      recordPath_(RecordPath(directory)),
      digitPath_(PathIn(directory_, kDigitFileName)) {}

void Shell::Start(StartMode mode) {
  log_.Clear();
  if (mode != StartMode::ShowOnly) {
    RemoveStaleTemporaries(directory_, {kRecordFileName, kDigitFileName});
  }
  if (mode == StartMode::Window) CreateRecordIfMissing(recordPath_);
  loadStatus_ = LoadBestTimes(bestTimes_, recordPath_);
  BuildResultsTable(log_, bestTimes_);
  // The console's table says it on its own error line; the window, here.
  if (!loadStatus_.Ok() && mode != StartMode::ShowOnly) {
    log_.Append(FormatLine("\nThe best times cannot be read: %s\n", loadStatus_.error.c_str()));
  }
}

void Shell::LogLine(std::string_view line) {
  log_.Append(line);
  view_.RedrawLog();
}

void Shell::Fail(RunFailure failure) {
  view_.ShowFailure(failure);
  lastOutcome_ = RunOutcome::Failed(std::move(failure));
}

void Shell::Calculate() {
  if (running_) {
    view_.ShowMessage("Now calculating...", "If you will do over again, please stop!");
    return;
  }
  lastResult_ = -1;
  lastOutcome_ = RunOutcome::Stopped();
  verified_ = false;
  if (!BeginRun()) return;
  RunOutcome outcome;
  {
    // However the run is left, its end is announced as soon as its files are
    // settled (the digits checked, the record saved), before any box that
    // waits for the user: the directory is not held while nobody answers.
    struct AnnounceEnd {
      Shell& shell;
      ~AnnounceEnd() {
        if (shell.runEnded_) shell.runEnded_();
      }
    } announceEnd{*this};
    outcome = StartRun();
    lastResult_ = 1;
    if (outcome.IsFinished()) outcome = SettleFinishedRun();
  }
  ShowEnd(std::move(outcome));
}

bool Shell::BeginRun() {
  selectedSize_ = view_.RunSizeDialog();
  const std::string_view label = SizeLabel(selectedSize_);
  if (label.empty()) {
    selectedSize_ = 0;
    return false;
  }
  // What would only make the output fail at the end is reported before an
  // hour of calculation, not after it.
  if (std::string problem = DigitFileProblem(directory_); !problem.empty()) {
    lastResult_ = 1;
    Fail(RunFailure::DiskProblem(std::move(problem), kDigitFileName));
    return false;
  }
  const int labelLength = static_cast<int>(label.size());
  view_.ShowMessage("Start", FormatLine("Now start to calculate %.*s digits of PI.", labelLength, label.data()));

  log_.Clear();
  log_.Append(label);
  log_.Append(FormatLine(" Calculation Start.  %d iterations.\n", selectedSize_ - 1));
  view_.RedrawLog();
  // The program was told to end while the boxes were up: nothing starts.
  return !closing_;
}

RunOutcome Shell::StartRun() {
  // Whatever way the run is left, the window returns to idle.
  struct BackToIdle {
    Shell& shell;
    ~BackToIdle() {
      shell.view_.SetStopCommand(false);
      shell.running_ = false;
    }
  } backToIdle{*this};
  view_.SetStopCommand(true);
  control_.Reset();
  startTick_ = platform_.TickCount();
  running_ = true;
  return run_(RunRequest{selectedSize_, startTick_, *this, control_});
}

RunOutcome Shell::SettleFinishedRun() {
  const std::uint32_t elapsed = platform_.TickCount() - startTick_;
  startTick_ = elapsed;
  log_.Append(FormatElapsed(elapsed) + " PI value output -> pi_data.txt\n");
  view_.RedrawLog();
  if (verify_) {
    // Wrong digits are a failed run: no best time, pi_data.txt stays to be looked at.
    std::string error;
    const VerifyResult check = digitCheck_(digitPath_, selectedSize_, error);
    if (check != VerifyResult::Correct) {
      return RunOutcome::Failed(check == VerifyResult::Mismatch
                                    ? RunFailure::DigitsMismatch()
                                    : RunFailure::DiskProblem(std::move(error), kDigitFileName));
    }
    verified_ = true;
    log_.Append("Verified: digits are correct.\n");
    view_.RedrawLog();
    recordNote_ = RecordRun(elapsed);
  } else {
    log_.Append("The time was not recorded: the digits were not checked.\n");
  }
  return RunOutcome::Finished();
}

void Shell::ShowEnd(RunOutcome outcome) {
  // Stopped or failed: the log keeps the run's lines.
  if (outcome.failure) {
    Fail(std::move(*outcome.failure));
    return;
  }
  lastOutcome_ = std::move(outcome);
  if (!lastOutcome_.IsFinished()) return;
  lastResult_ = 0;
  if (!closing_) view_.ShowMessage("Finish", "PI calculation is done!");
  // The run's lines stay in view while the box is up; then the table.
  if (verified_) {
    BuildResultsTable(log_, bestTimes_, SizeIndex(selectedSize_));
    log_.Append(std::exchange(recordNote_, std::string()));
  }
  view_.RedrawLog();
}

std::string Shell::RecordRun(std::uint32_t elapsed) {
  // The run still holds the directory lock, so no other program saves
  // meanwhile. Another program may have saved since this one read the record
  // (a window left open beside runs of the console program), so the record
  // is read again and only this run's time is added to what it holds: no
  // program's best time is lost, and a record deleted to start afresh stays
  // deleted apart from this run.
  BestTimes stored{};
  const RecordStatus read = LoadBestTimes(stored, recordPath_);
  if (read.Ok()) bestTimes_ = stored;
  const bool changed = UpdateBestTime(bestTimes_, selectedSize_, elapsed);
  // A whole record that this run does not better already holds exactly the
  // bytes a save would write: it is left as it is, which spares the run the
  // writes and waits of a safe replacement.
  if (!changed && read.whole) return {};
  // A record that is there but cannot be read (no permission, an I/O error)
  // holds best times this program cannot see: replacing it with the times
  // known here would lose them, so it is left as it is.
  struct stat info {};
  if (!read.Ok() && ::stat(recordPath_.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    return FormatLine("\nThe best times were not saved: %s\n", read.error.c_str());
  }
  const RecordStatus saved = SaveBestTimes(bestTimes_, recordPath_);
  if (!saved.Ok()) return FormatLine("\nThe best times were not saved: %s\n", saved.error.c_str());
  return {};
}

void Shell::Stop() {
  // The run waits at its next block while the question is up.
  control_.Hold();
  if (view_.AskYesNo("Stop", "Will you stop calculation ?")) {
    control_.RequestStop();
  } else if (!closing_) {  // the program ending meanwhile took the question away
    view_.ShowMessage("Confirmation", "Calculation will resume.");
  }
  control_.Resume();
}

void Shell::About() {
  control_.Hold();
  view_.ShowAbout();
  control_.Resume();
}

void Shell::Close() {
  closing_ = true;
  control_.RequestStop();
}

}  // namespace quillion
