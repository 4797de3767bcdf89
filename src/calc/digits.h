// The digit file pi_data.txt.
#pragma once

#include <cstdint>

#include "store/work_store.h"

namespace quillion {

// Writes words 1 ... n of a as "PI=3." and the 8n decimals in lines of fifty
// digits grouped by ten, an empty line after every thousandth digit, CR LF
// line ends, into pi_data.txt in st.Directory().
void WriteDigits(WorkStore& st, WorkFile& a, std::int32_t n);

}  // namespace quillion
