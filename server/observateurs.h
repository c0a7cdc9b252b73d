#pragma once

#include "store/journal.h"

// The features kept in wiki.db (revision history, the search index, the links between pages, the
// follows) learn each confirmed change as observers of the journal, in the change's own
// transaction. They are hooked on here, in a file of their own: a benchmark links the server with
// its own no-op versions of these functions (bench/sansobservateurs.cpp), to weigh the journal
// alone.
namespace observateurs {

void brancherHistorique(store::Journal& journal, store::Observateur& historique);
void brancherRecherche(store::Journal& journal, store::Observateur& index);
void brancherLiens(store::Journal& journal, store::Observateur& liens);
void brancherSuivis(store::Journal& journal, store::Observateur& suivis);

}  // namespace observateurs
