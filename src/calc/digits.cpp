#include "calc/digits.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "mp/numeric.h"
#include "store/replacement_file.h"
#include "store/work_file.h"

namespace quillion {
namespace {

// The lines of the decimals: fifty digits a line in groups of ten, CR LF
// line ends, an empty line after every thousandth digit. Complete lines go to
// `text`; the line being filled stays in `line`.
class DigitLines {
 public:
  explicit DigitLines(std::string& text) : text_(text) {}

  void AddWord(std::int32_t word) {
    // Eight digits, leading zeros included. The words printed are in
    // 0 ... 99999999, where integer division gives the same digits as the
    // double arithmetic of the rest of the program.
    auto value = static_cast<std::uint32_t>(word);
    char digits[8];
    for (int p = 7; p >= 0; --p) {
      digits[p] = static_cast<char>('0' + value % 10u);
      value /= 10u;
    }
    for (char d : digits) AddDigit(d);
  }

  // Ends the last line, which may be partial or empty.
  void Finish() {
    line_[column_] = '\r';
    line_[column_ + 1] = '\n';
    text_.append(line_, static_cast<std::size_t>(column_ + 2));
    column_ = 0;
  }

 private:
  void AddDigit(char digit) {
    ++count_;
    line_[column_++] = digit;
    if (count_ % 10 == 0) line_[column_++] = ' ';
    if (column_ >= 54) {
      // The blank after the fifth group is overwritten by the CR.
      line_[54] = '\r';
      line_[55] = '\n';
      text_.append(line_, 56);
      column_ = 0;
    }
    if (count_ % 1000 == 0) text_.append("\r\n");
  }

  std::string& text_;
  char line_[56] = {};
  int column_ = 0;
  std::int64_t count_ = 0;
};

}  // namespace

std::string DigitFileProblem(const std::string& directory) {
  const std::string path = PathIn(directory, kDigitFileName);
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    return errno == ENOENT ? std::string() : DescribeFileError("Cannot create", kDigitFileName, errno);
  }
  // Digits are never written through a link, and what is not a regular file
  // (a directory, a pipe, a device) is not replaced by them.
  if (S_ISLNK(info.st_mode)) return DescribeFileError("Cannot create", kDigitFileName, ELOOP);
  if (S_ISDIR(info.st_mode)) return DescribeFileError("Cannot create", kDigitFileName, EISDIR);
  if (!S_ISREG(info.st_mode)) return std::string("Cannot create ") + std::string(kDigitFileName) + ": not a regular file";
  // A file made read-only is kept from being replaced, by whoever runs the
  // program (the permissions do not bind root, but they still say so).
  if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    return DescribeFileError("Cannot create", kDigitFileName, EACCES);
  }
  if (::access(path.c_str(), W_OK) != 0) return DescribeFileError("Cannot create", kDigitFileName, errno);
  return std::string();
}

namespace {

// A failure of the digit file's output: the temporary goes first.
[[noreturn]] void FailOutput(WorkStore& st, ReplacementFile& file, RunFailure failure) {
  file.Discard();
  FailRun(st, std::move(failure));
}

// Words 1 ... n of a as text into file. The text of one block is formed in
// memory and written with one call before the next block is read, so a stop
// between blocks leaves every line formed so far in the file.
void WriteText(WorkStore& st, WorkFile& a, std::int32_t n, ReplacementFile& file) {
  std::string text;
  text.reserve(static_cast<std::size_t>(st.BlockWords()) * 8 * 56 / 50 + 64);
  DigitLines lines(text);
  const std::int32_t blocks = n / st.BlockWords() + 1;
  std::int32_t* words = st.BlockA();
  for (std::int32_t b = 1; b <= blocks; ++b) {
    ReadBlock(st, a, b, words);
    if (b == 1) {
      // Word 1 holds the integer part times 10^8 plus the first eight decimals.
      const double x = static_cast<double>(words[0]);
      const double q = TruncateReal(x * kInverseRadix);
      text += "PI=";
      text += std::to_string(static_cast<std::int64_t>(q));
      text += ".\r\n\r\n";
      words[0] = static_cast<std::int32_t>(TruncateReal(x - q * kRadixReal));
    }
    // Every block but the last prints all its words; the last one prints the
    // n mod blockWords words that remain (all n when it is the only block).
    const std::int32_t printed = b < blocks ? st.BlockWords() : (blocks == 1 ? n : n % st.BlockWords());
    for (std::int32_t i = 0; i < printed; ++i) lines.AddWord(words[i]);
    if (b == blocks) lines.Finish();
    if (!text.empty() && !file.Write(text.data(), text.size())) {
      FailOutput(st, file, RunFailure::Disk("Cannot write", kDigitFileName, errno));
    }
    text.clear();
  }
}

}  // namespace

void WriteDigits(WorkStore& st, WorkFile& a, std::int32_t n) {
  if (std::string problem = DigitFileProblem(st.Directory()); !problem.empty()) {
    FailRun(st, RunFailure::DiskProblem(std::move(problem), kDigitFileName));
  }
  // Removed on every way out that does not put it in place, a stop during
  // the output included: a cut-short digit file must not pass for a result.
  ReplacementFile file;
  if (!file.Create(st.PathOf(kDigitFileName))) FailRun(st, RunFailure::Disk("Cannot create", kDigitFileName, errno));
  WriteText(st, a, n, file);
  if (!file.Close(false)) FailOutput(st, file, RunFailure::Disk("Cannot write", kDigitFileName, errno));
  // What was in the way may have been put there during the run.
  if (std::string problem = DigitFileProblem(st.Directory()); !problem.empty()) {
    FailOutput(st, file, RunFailure::DiskProblem(std::move(problem), kDigitFileName));
  }
  if (!file.Commit(false)) FailOutput(st, file, RunFailure::Disk("Cannot replace", kDigitFileName, errno));
}

}  // namespace quillion
