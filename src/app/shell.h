// The commands of the main window and what they do, apart from the window:
// Calculate (choose a size, run it, record the time), Stop, About, Help and
// closing the window. The window forwards its menu commands here and provides
// the few things only it can do through ShellView; the calculation itself is
// a function handed in, so that the flow can be driven without a real run.
// The shell owns the run's stop control: Stop and closing ask for a stop, and
// the Stop question and the About box hold the run while they are up.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/best_times.h"
#include "app/progress_log.h"
#include "app/verify.h"
#include "calc/driver.h"
#include "platform/platform.h"
#include "store/run_control.h"
#include "store/run_end.h"

namespace quillion {

// What the command flow asks of the window.
class ShellView {
 public:
  virtual ~ShellView() = default;

  // The modal size dialog: the chosen size (14 ... 25), or 0 when cancelled.
  virtual std::int32_t RunSizeDialog() = 0;
  // A modal question with Yes and No buttons; true for Yes.
  virtual bool AskYesNo(std::string_view caption, std::string_view text) = 0;
  virtual void ShowAbout() = 0;
  virtual void ShowHelp() = 0;
  // A box with an OK button; caption may be empty (no caption of its own).
  // The console prints it and does not wait.
  virtual void ShowMessage(std::string_view caption, std::string_view text) = 0;
  // The box of a failed run: its caption and text.
  virtual void ShowFailure(const RunFailure& failure) { ShowMessage(failure.Caption(), failure.Text()); }
  // Adds the Stop command at the end of the menu bar, or removes it.
  virtual void SetStopCommand(bool present) = 0;
  // The log was replaced or extended: erase and redraw it at once.
  virtual void RedrawLog() = 0;
};

// One calculation, as Calculator::RunCalculation does it. The log already
// holds the first line when it is called; the request's observer is the
// shell, which puts the lines into the log, and its stop check the shell's
// control.
using RunFunction = std::function<RunOutcome(const RunRequest& request)>;

class Shell final : private RunObserver {
 public:
  // directory is where pi_rec.dat is read and written; platform gives the
  // clock that times the runs.
  Shell(Platform& platform, ProgressLog& log, ShellView& view, RunFunction run, std::string directory);

  // What the start-up does in the directory besides reading the record.
  enum class StartMode {
    ShowOnly,  // nothing: the table is only shown (quillion-cli --table)
    ForRuns,   // remove the temporary files that killed processes left
    Window,    // that, and create the record empty when there is none
  };

  // Start-up: read the record and put the results table into the log.
  void Start(StartMode mode = StartMode::ForRuns);

  void Calculate();
  void Stop();
  void About();
  void Help() { view_.ShowHelp(); }
  // The window is going away: a run still going ends at its next block.
  void Close();

  // The stop request and hold of the runs; for signals and tests.
  RunControl& Control() { return control_; }

  // Called once whenever a run has been started and everything after it is
  // done: the digits checked, the record saved, the failure shown. The run
  // keeps its directory to itself until then (the caller releases it here).
  void SetRunEnded(std::function<void()> ended) { runEnded_ = std::move(ended); }

  // Whether a finished run's pi_data.txt is checked against the digest of the
  // correct digits. On unless turned off; an unchecked run's time is not
  // recorded, since the record is shared by every program in the directory.
  void SetVerification(bool on) { verify_ = on; }

  // How the digits are checked: VerifyDigitFile unless replaced (by tests
  // whose runs are scripted).
  using DigitCheck = std::function<VerifyResult(const std::string& path, std::int32_t size, std::string& error)>;
  void SetDigitCheck(DigitCheck check) { digitCheck_ = std::move(check); }

  // The outcome of the last Calculate: 0 when the digits were written (and,
  // with verification on, found correct), 1 when the run was stopped or
  // failed or its digits were wrong, -1 when nothing was run.
  int LastResult() const { return lastResult_; }
  // Whether the last run's digits were checked and found correct.
  bool Verified() const { return verified_; }
  // How the last Calculate ended: finished (the digits written, and found
  // correct when checked), stopped, or failed with the failure shown; a
  // Calculate that ran nothing leaves it stopped.
  const RunOutcome& LastOutcome() const { return lastOutcome_; }

  bool Running() const { return running_; }
  std::int32_t SelectedSize() const { return selectedSize_; }
  // The tick count when the last run started; after a successful run, the
  // run's elapsed milliseconds.
  std::uint32_t StartTick() const { return startTick_; }
  const BestTimes& Times() const { return bestTimes_; }
  // What reading pi_rec.dat at start-up ran into.
  const RecordStatus& LoadStatus() const { return loadStatus_; }

 private:
  void LogLine(std::string_view line) override;
  // The steps of Calculate: the dialog and the boxes before the run (false
  // when nothing starts), the run, the check of its digits and the record,
  // and what the user is shown at its end.
  [[nodiscard]] bool BeginRun();
  [[nodiscard]] RunOutcome StartRun();
  [[nodiscard]] RunOutcome SettleFinishedRun();
  void ShowEnd(RunOutcome outcome);
  void Fail(RunFailure failure);
  // Adds the run's time to the record under the run's lock and saves it; a
  // line for the log when it could not be saved, else empty.
  std::string RecordRun(std::uint32_t elapsed);

  Platform& platform_;
  ProgressLog& log_;
  ShellView& view_;
  RunFunction run_;
  std::function<void()> runEnded_;
  DigitCheck digitCheck_ = VerifyDigitFile;
  std::string directory_;
  std::string recordPath_;
  std::string digitPath_;
  BestTimes bestTimes_{};
  RecordStatus loadStatus_;
  std::int32_t selectedSize_ = 0;
  std::uint32_t startTick_ = 0;
  bool running_ = false;
  bool closing_ = false;
  bool verify_ = true;
  bool verified_ = false;
  int lastResult_ = -1;
  RunOutcome lastOutcome_;
  std::string recordNote_;  // what RecordRun had to say, for the log after the Finish box
  RunControl control_;
};

}  // namespace quillion
