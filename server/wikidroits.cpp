// The rights check of the document commands.
#include "accounts/groupe.h"
#include "accounts/utilisateur.h"
#include "documents/categoriecomposite.h"
#include "server/wiki.h"

namespace {

// The three flags that an operation consults: owner, owner's group, others.
struct DrapeauxOperation {
  bool proprietaire;
  bool groupe;
  bool autres;
};

// False when the word names none of the three operations.
bool drapeauxDe(const std::string& operation, const struc_droits& d, DrapeauxOperation& f) {
  if (operation == "lecture") {
    f = {d.dlu, d.dlg, d.dlo};
  } else if (operation == "ecriture") {
    f = {d.deu, d.deg, d.deo};
  } else if (operation == "suppression") {
    f = {d.dsu, d.dsg, d.dso};
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool Wiki::aLeDroit(std::string operation, const CategorieComposite* noeud,
                    const Utilisateur* utilisateur) const {
  if (noeud == nullptr || utilisateur == nullptr) return false;
  const Utilisateur* proprietaire = noeud->getProprietaire();
  DrapeauxOperation drapeaux{};
  if (proprietaire == nullptr || !drapeauxDe(operation, noeud->getDroits(), drapeaux)) {
    return false;
  }
  if (drapeaux.proprietaire && utilisateur->getNom() == proprietaire->getNom()) return true;
  const Groupe* groupe = proprietaire->getGroupe();
  if (drapeaux.groupe && groupe != nullptr && groupe->appartient(utilisateur)) return true;
  if (drapeaux.autres) return true;
  return utilisateur->getNom() == nomAdministrateur_;
}
