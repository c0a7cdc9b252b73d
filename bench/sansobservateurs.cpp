// The server without the observers of its confirmed changes: records are committed and
// flushed as usual, but no history, search or follows row goes with them. Linked before the server
// library, these definitions stand in for server/observateurs.cpp, so that
// bench/durabilite.sh weighs the journal alone beside the full server.
#include "server/observateurs.h"

namespace observateurs {

void brancherHistorique(store::Journal&, store::Observateur&) {}
void brancherRecherche(store::Journal&, store::Observateur&) {}
void brancherLiens(store::Journal&, store::Observateur&) {}
void brancherSuivis(store::Journal&, store::Observateur&) {}

}  // namespace observateurs
