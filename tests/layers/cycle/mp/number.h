// A number that multiplies by itself: mp reaches up into mul, and mul
// includes mp, a cycle between the two folders.
#pragma once
#include "mul/multiply.h"
