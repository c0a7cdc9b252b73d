#pragma once

#include <string>

// Checks shared by the targets of the account files.
namespace fuzz {

// Builds the registry from the files in place (the first-run dialogue, if it runs,
// reads standard answers), checks what every registry must satisfy (an administrator
// who owns both fixed groups and stands in the root group), rewrites `groupes` and
// `utilisateurs`, then builds a second registry from what was written and checks that it
// writes the same files again: whatever a reader accepts, a save keeps and a restart
// gives back. Aborts on a failed check.
void verifierRegistreEtRelecture();

// True when every line of `contenu` holds `separateurs` "#" (a parsable line of a file
// whose lines have that many fields).
bool lignesBienFormees(const std::string& contenu, int separateurs);

}  // namespace fuzz
