#include "fuzz/fuzz_comptes.h"

#include <algorithm>
#include <optional>
#include <sstream>

#include "accounts/groupe.h"
#include "accounts/hierarchieutilisateur.h"
#include "accounts/utilisateur.h"
#include "fuzz/environnementfuzz.h"

namespace fuzz {

namespace {

// Answers of the first-run dialogue, for an identity file that names no usable group.
std::optional<ReponsesConfiguration> reponsesDialogue() {
  return ReponsesConfiguration{"admin", "secret", "utilisateurs", "Bannis"};
}

void verifierInvariants(HierarchieUtilisateur& h) {
  Utilisateur* admin = h.getAdmin();
  FUZZ_VERIFIER(admin != nullptr, "no administrator");
  FUZZ_VERIFIER(h.getGroupeRoot()->getProprietaire() == admin, "the root group's owner");
  FUZZ_VERIFIER(h.getGroupeBannis()->getProprietaire() == admin, "the banned group's owner");
  FUZZ_VERIFIER(admin->getGroupe() == h.getGroupeRoot(), "the administrator's group");
  FUZZ_VERIFIER(h.estUtilisateur(admin->getNom()) != nullptr, "the administrator is not found");
  // Every user of the tree is found by its name and belongs to the group it names.
  for (Utilisateur* u : h.getGroupeRoot()->tousMesUtilisateursRecursif()) {
    FUZZ_VERIFIER(u->getGroupe() != nullptr, "a user without group");
    FUZZ_VERIFIER(h.estUtilisateur(u->getNom()) != nullptr, "a user of the tree is not found");
  }
}

}  // namespace

bool lignesBienFormees(const std::string& contenu, int separateurs) {
  std::istringstream lignes(contenu);
  std::string ligne;
  while (std::getline(lignes, ligne)) {
    if (std::count(ligne.begin(), ligne.end(), '#') != separateurs) return false;
  }
  return contenu.empty() || contenu.back() == '\n';
}

// The identity file is the operator's: names of the two fixed groups that hold "#" cannot
// stand in the lines of the other files, and nothing of them is checked then.
bool nomsStockables(const HierarchieUtilisateur& h) {
  for (const Groupe* g : {h.getGroupeRoot(), h.getGroupeBannis()}) {
    if (g->getNom().find('#') != std::string::npos) return false;
  }
  return true;
}

// A group without owner is written with an empty owner field, which a user of empty name
// takes at the next start: the one case where reading back may change the tree.
bool proprieteAmbigue(HierarchieUtilisateur& h) {
  bool sansProprietaire = false;
  for (const Groupe* g : h.getGroupeRoot()->tousMesGroupesRecursif()) {
    sansProprietaire = sansProprietaire || g->getProprietaire() == nullptr;
  }
  return sansProprietaire && h.estUtilisateur("") != nullptr;
}

void verifierRegistreEtRelecture() {
  std::string groupes, utilisateurs;
  {
    HierarchieUtilisateur h(reponsesDialogue);
    verifierInvariants(h);
    if (!nomsStockables(h) || proprieteAmbigue(h)) {
      return;
    }
    FUZZ_VERIFIER(h.enregistrerGroupesEnDur(), "groupes not written");
    FUZZ_VERIFIER(h.enregistrerUtilisateursEnDur(), "utilisateurs not written");
    groupes = lire("groupes");
    utilisateurs = lire("utilisateurs");
    FUZZ_VERIFIER(lignesBienFormees(groupes, 2), "a written group line does not parse");
    FUZZ_VERIFIER(lignesBienFormees(utilisateurs, 4), "a written user line does not parse");
  }
  {
    HierarchieUtilisateur h(reponsesDialogue);
    verifierInvariants(h);
    h.enregistrerGroupesEnDur();
    h.enregistrerUtilisateursEnDur();
    FUZZ_VERIFIER(lire("groupes") == groupes,
                  "groupes changed when read back and written again:\n" + groupes +
                      "--- then ---\n" + lire("groupes"));
    FUZZ_VERIFIER(lire("utilisateurs") == utilisateurs,
                  "utilisateurs changed when read back and written again:\n" + utilisateurs +
                      "--- then ---\n" + lire("utilisateurs"));
  }
}

}  // namespace fuzz
