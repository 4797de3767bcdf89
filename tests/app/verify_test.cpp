/*
 * Tests VerifyDigitFile on a digit file built from reference decimals of pi. The file passes only
 * against the known digest for its own size, and a single changed decimal or an empty file is a
 * mismatch. A missing file is unreadable, with an error that names it. KnownDigest gives an empty
 * string for size 13 and a 64-character digest for size 25.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app/verify.h"
#include "support/pi_reference.h"
#include "support/scratch.h"

namespace quillion {
namespace {

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(DigitVerification, CorrectFileAndOneWrongDigit) {
  testing::ScratchDir dir;
  const std::string path = dir.File("pi_data.txt");
  std::string expected = testing::ExpectedDigitFile(testing::PiDigits(32768));
  std::string error;

  WriteFile(path, expected);
  // The file holds 2^15 decimals, so it matches only the digest for size 15; size 14 is the digest
  // of a 16384-decimal file.
  EXPECT_EQ(VerifyDigitFile(path, 15, error), VerifyResult::Correct);
  EXPECT_EQ(VerifyDigitFile(path, 14, error), VerifyResult::Mismatch) << "the digest of another size";

  // One decimal deep in the file changed: 1 becomes 2, 9 becomes 0, ...
  const std::size_t at = expected.rfind('\r') - 5;
  ASSERT_TRUE(expected[at] >= '0' && expected[at] <= '9');
  // Five bytes before the last carriage return is a decimal, as the assertion above checks. Adding
  // one modulo 10 changes it for certain, so that '9' wraps to '0'.
  expected[at] = static_cast<char>('0' + (expected[at] - '0' + 1) % 10);
  WriteFile(path, expected);
  EXPECT_EQ(VerifyDigitFile(path, 15, error), VerifyResult::Mismatch);

  WriteFile(path, "");
  EXPECT_EQ(VerifyDigitFile(path, 15, error), VerifyResult::Mismatch);
}

TEST(DigitVerification, MissingFileIsUnreadableWithAReason) {
  testing::ScratchDir dir;
  std::string error;
  EXPECT_EQ(VerifyDigitFile(dir.File("pi_data.txt"), 14, error), VerifyResult::Unreadable);
  EXPECT_NE(error.find("pi_data.txt"), std::string::npos);
  EXPECT_EQ(KnownDigest(13), "");
  EXPECT_EQ(KnownDigest(25).size(), 64u);
}

}  // namespace
}  // namespace quillion
