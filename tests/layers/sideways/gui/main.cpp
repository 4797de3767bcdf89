// One front end borrowing from the other.
#include "cli/options.h"
