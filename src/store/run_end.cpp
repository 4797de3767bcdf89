/*
 * Builds the failures a run can end with. Each factory fixes a kind and the text the user is
 * shown, and fills only the fields that kind uses. FailureKindName gives the short name of a kind,
 * and Caption gives the caption of the box. The allocation flag separates memory the system
 * refused from memory found too small beforehand. IsComputationError groups the three arithmetic
 * kinds.
 */
#include "store/run_end.h"

#include <utility>

#include "store/work_file.h"

namespace quillion {

std::string_view FailureKindName(FailureKind kind) {
  switch (kind) {
    case FailureKind::NotEnoughMemory: return "not enough memory";
    case FailureKind::DiskError: return "disk error";
    case FailureKind::CutShort: return "work file cut short";
    case FailureKind::NotConvergent: return "not convergent";
    case FailureKind::NotExactInRound: return "not exact in round";
    case FailureKind::DigitsMismatch: return "digits that do not match";
    case FailureKind::DirectoryBusy: return "directory busy";
  }
  // Reached only for a value outside the enumerators, such as a cast integer, since the switch
  // lists every kind.
  return "failure";
}

RunFailure RunFailure::BufferNotAllocated(std::int64_t bytes) {
  // "The memory could not be obtained."
  RunFailure failure(FailureKind::NotEnoughMemory,
                     "\u30e1\u30e2\u30ea\u304c\u78ba\u4fdd\u3067\u304d\u307e\u305b\u3093\u3067\u3057\u305f");
  failure.bytes_ = bytes;
  // Only this factory sets captionless_, so Caption returns an empty view for this failure alone.
  failure.captionless_ = true;
  failure.allocation_ = true;
  return failure;
}

RunFailure RunFailure::AllocationFailed(std::int64_t bytes) {
  RunFailure failure(FailureKind::NotEnoughMemory, "Not enough memory: an allocation of the run failed.");
  failure.bytes_ = bytes;
  failure.allocation_ = true;
  return failure;
}

// Unlike the two factories above, allocation_ stays false here: the shortage was found before any
// request to the system.
RunFailure RunFailure::NotEnoughMemory(std::string text, std::int64_t bytes) {
  RunFailure failure(FailureKind::NotEnoughMemory, std::move(text));
  failure.bytes_ = bytes;
  return failure;
}

RunFailure RunFailure::Disk(std::string_view what, std::string_view file, int error) {
  // The text comes from DescribeFileError: what "Cannot write", file "a.dat" and ENOSPC give
  // "Cannot write a.dat: No space left on device" under glibc's strerror.
  return DiskProblem(DescribeFileError(what, file, error), file, error);
}

RunFailure RunFailure::DiskProblem(std::string text, std::string_view file, int error) {
  RunFailure failure(FailureKind::DiskError, std::move(text));
  failure.file_ = std::string(file);
  failure.error_ = error;
  return failure;
}

RunFailure RunFailure::CutShort(std::string_view file, std::int64_t block) {
  // For block 12 of "pi.tmp" the text is "pi.tmp: block 12 is missing (...)"; error_ stays 0
  // because no system call failed.
  RunFailure failure(FailureKind::CutShort, std::string(file) + ": block " + std::to_string(block) +
                                                " is missing (the file was truncated or removed during the run)");
  failure.file_ = std::string(file);
  return failure;
}

RunFailure RunFailure::NotConvergent(ConvergenceCheck check) {
  switch (check) {
    case ConvergenceCheck::Main:
      return RunFailure(FailureKind::NotConvergent, "not convergent in main.");
    case ConvergenceCheck::Reciprocal:
      return RunFailure(FailureKind::NotConvergent, "NOT CONVERGENT IN INV");
    case ConvergenceCheck::InverseSqrtOfTwo:
      return RunFailure(FailureKind::NotConvergent, "NOT CONVERGENT IN SQR05");
    case ConvergenceCheck::SquareRoot:
      // SquareRoot breaks out to the return below, which also covers values outside the
      // enumerators.
      break;
  }
  return RunFailure(FailureKind::NotConvergent, "NOT CONVERGENT IN SQR");
}

RunFailure RunFailure::NotExactInRound() { return RunFailure(FailureKind::NotExactInRound, "NOT EXACT IN ROUND"); }

RunFailure RunFailure::DigitsMismatch() {
  return RunFailure(FailureKind::DigitsMismatch, "Digits do not match the known value of pi.");
}

RunFailure RunFailure::DirectoryBusy(std::string_view directory) {
  return RunFailure(FailureKind::DirectoryBusy, "Another calculation is running in " + std::string(directory) + ".");
}

std::string_view RunFailure::Caption() const { return captionless_ ? std::string_view() : "ERROR"; }

bool RunFailure::IsComputationError() const {
  return kind_ == FailureKind::NotConvergent || kind_ == FailureKind::NotExactInRound ||
         kind_ == FailureKind::DigitsMismatch;
}

}  // namespace quillion
