// What the keeping product modes leave behind for a later reusing mode: a tag
// of which number, which length and which segments the kept transforms
// belong to. A reusing mode whose tag does not match recomputes instead.
#pragma once

#include <cstdint>

namespace quillion {

class WorkFile;

struct InCoreKept {
  // Filled by the in-core variants.
};

struct OutOfCoreKept {
  // Filled by the out-of-core variants.
};

}  // namespace quillion
