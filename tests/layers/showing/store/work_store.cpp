// A store that still pumps the window's events after a block transfer: the
// engine check must find it.
#include "store/work_store.h"

void AfterTransfer(Platform& platform) {
  while (platform.DispatchWaitingMessage()) {
  }
}
