// One whole calculation of pi.
#pragma once

#include <cstdint>

#include "calc/app_state.h"

namespace quillion {

// Computes 2^size decimals of pi (size 14 ... 25) into pi_data.txt in
// st.workDirectory. The caller has put the first line into the log and set
// st.platform.stopFlag to 0 and noted the start tick in startTick.
// Returns 0 when the digits were written, 1 when the run was stopped or failed
// (every work file is then removed and the buffer released). After a result
// of 0 the working directory is still locked against other runs, so that the
// caller can check the digits and save the record undisturbed; it releases it
// with st.directoryLock.Unlock() (the next run or ReleaseRun also does).
int RunCalculation(AppState& st, std::int32_t size, std::uint32_t startTick);

}  // namespace quillion
