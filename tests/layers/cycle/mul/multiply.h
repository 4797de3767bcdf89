#pragma once
#include "mp/number.h"
