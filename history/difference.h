#pragma once

#include <string>
#include <string_view>

#include "protocol/phrases.h"

namespace history {

// The reply of diff when both texts are the same.
using phrases::kAucuneDifference;

// A unified diff of the lines of `avant` against `apres` (computed by dtl): hunks headed
// "@@ -l,s +l,s @@" with three lines of context, each line starting with " ", "-" or "+"
// and ending with "\n" (one is added to a last line that has none). kAucuneDifference
// when the texts are equal.
std::string differenceUnifiee(std::string_view avant, std::string_view apres);

}  // namespace history
