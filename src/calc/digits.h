// The digit file pi_data.txt.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "store/work_store.h"

namespace quillion {

inline constexpr std::string_view kDigitFileName = "pi_data.txt";

// Writes words 1 ... n of a as "PI=3." and the 8n decimals in lines of fifty
// digits grouped by ten, an empty line after every thousandth digit, CR LF
// line ends, into pi_data.txt in st.Directory(). The text goes to
// "pi_data.txt.tmp.<pid>" beside it and is renamed over pi_data.txt once
// complete, so a stop or a failure leaves the digits of an earlier run as
// they were and no partial file.
void WriteDigits(WorkStore& st, WorkFile& a, std::int32_t n);

// Why pi_data.txt in directory cannot take a run's digits, as the message of
// the failure the output would meet ("Cannot create pi_data.txt: ..."), or
// empty when nothing stands in the way that can be seen beforehand: a
// symbolic link, a directory or another file that is not a regular one in
// its place, or a file this process may not write.
std::string DigitFileProblem(const std::string& directory);

}  // namespace quillion
