/*
 * Registers observers with the journal; the four functions have the same body and differ only by
 * name, so the order of registration is the order of the caller's calls.
 */
#include "server/observateurs.h"

namespace observateurs {

void brancherHistorique(store::Journal& journal, store::Observateur& historique) {
  journal.ajouterObservateur(historique);
}

void brancherRecherche(store::Journal& journal, store::Observateur& index) {
  journal.ajouterObservateur(index);
}

void brancherLiens(store::Journal& journal, store::Observateur& liens) {
  journal.ajouterObservateur(liens);
}

void brancherSuivis(store::Journal& journal, store::Observateur& suivis) {
  journal.ajouterObservateur(suivis);
}

}  // namespace observateurs
