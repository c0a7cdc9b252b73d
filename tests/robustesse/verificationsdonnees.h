#pragma once

#include <string>
#include <vector>

// Checks of a server's working directory after hostile traffic, faults or load: what
// lies there, and whether every data file still parses.
namespace robustesse {

// The entries a working directory may hold: the settings, the program, the data files,
// the history directory, the tree and the IPC key file.
bool estEntreeAttendue(const std::string& nom);

// One sentence per problem found in the working directory `repertoire` (empty when all
// is well): an unexpected entry at the top, a history entry that is not a plain file, a
// temporary file left over (only when `temporairesInterdits`), a data file whose lines do
// not have the fields of its format, a category without its rights file or with a bad
// one, an article whose first line is not a rights line.
std::vector<std::string> problemesDonnees(const std::string& repertoire,
                                          bool temporairesInterdits = true);

// True when `ligne` (without its line break) is a rights line: an owner without "#",
// then nine flags "0" or "1", each followed by "#".
bool estLigneDroits(const std::string& ligne);

// Counts "#"-separated lines: true when each line of `contenu` holds `separateurs` "#"
// and the content is empty or ends with a line break.
bool lignesAChamps(const std::string& contenu, int separateurs);

// Descriptors open in this process, threads of this process.
int descripteursOuverts();
int threadsActifs();

}  // namespace robustesse
