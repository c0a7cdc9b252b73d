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

// The switch has no default, so an operation outside the three cases falls through to three false
// flags, which leaves only the administrator admitted in aLeDroit.
DrapeauxOperation drapeauxDe(Wiki::Droit operation, const struc_droits& d) {
  switch (operation) {
    case Wiki::Droit::kLecture:
      return {d.dlu, d.dlg, d.dlo};
    case Wiki::Droit::kEcriture:
      return {d.deu, d.deg, d.deo};
    case Wiki::Droit::kSuppression:
      return {d.dsu, d.dsg, d.dso};
  }
  return {false, false, false};
}

}  // namespace

bool Wiki::aLeDroit(Droit operation, const CategorieComposite* noeud,
                    const Utilisateur* utilisateur) const {
  if (noeud == nullptr || utilisateur == nullptr) return false;
  const Utilisateur* proprietaire = noeud->getProprietaire();
  // This return comes before the administrator's test, so a node without an owner is refused to
  // everyone, the administrator included.
  if (proprietaire == nullptr) return false;
  const DrapeauxOperation drapeaux = drapeauxDe(operation, noeud->getDroits());
  // Flags add up: a failed test falls through to the next. With dlu false and dlo true, the owner
  // still reads, through the flag for others.
  if (drapeaux.proprietaire && utilisateur->getNom() == proprietaire->getNom()) return true;
  const Groupe* groupe = proprietaire->getGroupe();
  if (drapeaux.groupe && groupe != nullptr && groupe->appartient(utilisateur)) return true;
  if (drapeaux.autres) return true;
  return utilisateur->getNom() == nomAdministrateur_;
}
