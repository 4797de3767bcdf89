// Checks a finished pi_data.txt against the SHA-256 of the correct file for
// its size, kept inside the program.
#pragma once

#include <cstdint>
#include <string>

namespace quillion {

enum class VerifyResult {
  Correct,     // the digest matches
  Mismatch,    // the file differs from the correct digits
  Unreadable,  // the file could not be read (error says why)
};

// The hex SHA-256 of the correct pi_data.txt of a size (14 ... 25); empty for
// other sizes.
std::string KnownDigest(std::int32_t size);

// The hex SHA-256 of a file's contents; empty with error set when it cannot be read.
std::string FileDigest(const std::string& path, std::string& error);

VerifyResult VerifyDigitFile(const std::string& path, std::int32_t size, std::string& error);

}  // namespace quillion
