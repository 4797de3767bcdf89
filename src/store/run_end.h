// How a run ends: it finishes, is stopped, or fails. A failure is a value with
// a kind and the text the user is shown; the texts are made here, once, and
// every front end shows them as they are (the window in its box, the console
// on its error line) and tells them apart by kind, never by text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillion {

enum class FailureKind {
  NotEnoughMemory,   // the transform buffer or another allocation could not be had
  DiskError,         // a file could not be created, read, written or replaced
  CutShort,          // a work file lost blocks under the run
  NotConvergent,     // the mean or a Newton iteration did not converge
  NotExactInRound,   // a product coefficient was not close enough to an integer
  DigitsMismatch,    // the digits written are not those of pi
  DirectoryBusy,     // another run holds the directory
};

// "not exact in round", "work file cut short", ...: how the reports name a kind.
std::string_view FailureKindName(FailureKind kind);

// The four convergence checks of a run, each with its own text.
enum class ConvergenceCheck {
  Main,              // the arithmetic-geometric mean: "not convergent in main."
  Reciprocal,        // "NOT CONVERGENT IN INV"
  InverseSqrtOfTwo,  // "NOT CONVERGENT IN SQR05"
  SquareRoot,        // "NOT CONVERGENT IN SQR"
};

class RunFailure {
 public:
  // The transform buffer could not be allocated: the one failure whose box
  // has no caption (and a Japanese text).
  static RunFailure BufferNotAllocated(std::int64_t bytes);
  // An allocation of the run failed (bytes of it, when known; 0 otherwise).
  static RunFailure AllocationFailed(std::int64_t bytes);
  // Too little memory for the run or its products; text says how much.
  static RunFailure NotEnoughMemory(std::string text, std::int64_t bytes);
  // "<what> <file>: <system reason>".
  static RunFailure Disk(std::string_view what, std::string_view file, int error);
  // A disk failure whose text was formed elsewhere (a file found in the way).
  static RunFailure DiskProblem(std::string text, std::string_view file, int error = 0);
  static RunFailure CutShort(std::string_view file, std::int64_t block);
  static RunFailure NotConvergent(ConvergenceCheck check);
  static RunFailure NotExactInRound();
  static RunFailure DigitsMismatch();
  static RunFailure DirectoryBusy(std::string_view directory);

  FailureKind Kind() const { return kind_; }
  // The caption of the box that shows it: "ERROR", or empty (no caption).
  std::string_view Caption() const;
  const std::string& Text() const { return text_; }
  // The file concerned (disk errors, work files cut short), or empty.
  const std::string& File() const { return file_; }
  // The system's error number of a disk error, or 0.
  int Error() const { return error_; }
  // Bytes that were needed, for the memory failures; 0 otherwise.
  std::int64_t BytesNeeded() const { return bytes_; }
  // Whether memory was asked of the system and refused (rather than found
  // too little beforehand): less memory, given with --memory, is the way out.
  bool AllocationRefused() const { return allocation_; }
  // A wrong result of the arithmetic (wrong digits, a failed rounding or
  // convergence check), as opposed to a failure of the machine's resources.
  bool IsComputationError() const;

 private:
  RunFailure(FailureKind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

  FailureKind kind_;
  std::string text_;
  std::string file_;
  int error_ = 0;
  std::int64_t bytes_ = 0;
  bool captionless_ = false;
  bool allocation_ = false;
};

// The value a run ends with.
struct RunOutcome {
  enum class End { Finished, Stopped, Failed };
  End end = End::Stopped;
  std::optional<RunFailure> failure;  // present exactly when end is Failed

  static RunOutcome Finished() { return {End::Finished, std::nullopt}; }
  static RunOutcome Stopped() { return {End::Stopped, std::nullopt}; }
  static RunOutcome Failed(RunFailure failure) { return {End::Failed, std::move(failure)}; }
  bool IsFinished() const { return end == End::Finished; }
};

// The exit that ends a run from any depth, after the run's resources have
// been released: a stop when failure is empty, a failure otherwise.
// RunCalculation catches it and turns it into the run's outcome.
struct RunAborted {
  std::optional<RunFailure> failure;
};

}  // namespace quillion
