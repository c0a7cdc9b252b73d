#pragma once

#include <string_view>
#include <vector>

#include "web/html.h"
#include "web/revisions.h"

namespace vues::communs {

// The two revision pickers of the differences form, `a` and `b` chosen (the history's page
// and the differences' page).
Html formulaireDiff(const std::vector<std::string>& noms,
                    const std::vector<revisions::Revision>& liste, std::string_view a,
                    std::string_view b);

}  // namespace vues::communs
