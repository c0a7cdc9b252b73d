// Follows (codes 45 to 47) and the notices of the changes to what users follow.
//
// The followers of a change are found under the exclusive lock, while the change is made,
// from the index of followed paths (Suivis): a look-up per level of the node's path, then
// each follower's read right on the node as it stands. The connected ones get a notice on
// the message queue once the request's reply is out, with no lock held; the absent ones
// get a row of wiki.db in the change's own transaction, delivered at their next
// identification after their held mail.
#include <ctime>
#include <string>
#include <vector>

#include "accounts/hierarchieutilisateur.h"
#include "accounts/utilisateur.h"
#include "common/console.h"
#include "documents/categoriecomposite.h"
#include "protocol/phrases.h"
#include "server/commandes.h"
#include "server/section.h"
#include "server/suivis.h"
#include "server/wiki.h"
#include "server/wikidocuments.h"
#include "store/enregistrement.h"

namespace {

constexpr const char* kLibelleRecvSuivis = "recv dans suivis";
constexpr std::string_view kAvisIllisibles = "Suivis illisibles dans wiki.db : ";

// "PATH/NAME" as a request names a node; NAME alone for the root.
std::string cheminDemande(const std::vector<std::string>& champs) {
  return champs[0].empty() ? champs[1] : outilsdoc::joindre(champs[0], champs[1]);
}

// What a document change is, in a follow notice.
std::string actionDe(const store::Changement& c) {
  switch (c.sorte) {
    case store::Sorte::kCreationCategorie:
    case store::Sorte::kCreationArticle:
      return std::string(phrases::kActionCree);
    case store::Sorte::kTexte:
      return std::string(phrases::kActionModifie);
    case store::Sorte::kRenommage:
      return phrases::actionRenomme(c.nouveauNom);
    case store::Sorte::kSuppression:
      return std::string(phrases::kActionSupprime);
    case store::Sorte::kDroits:
      return std::string(phrases::kActionDroits);
    case store::Sorte::kRestauration:
      return phrases::actionRestaure(c.revision);
    case store::Sorte::kDeplacement:
      return phrases::actionDeplace(c.nouveauNom);
    case store::Sorte::kRetablissement:
      return std::string(phrases::kActionRetabli);
    case store::Sorte::kFichierJoint:
      return phrases::actionJoint(c.nouveauNom);
    case store::Sorte::kFichierSupprime:
      return std::string(phrases::kActionModifie);
  }
  return {};
}

}  // namespace

void Wiki::avertirSuivis(const CategorieComposite& noeud, const std::string& chemin,
                         const std::string& auteur, const std::string& action, bool dessous) {
  const std::vector<std::string> suiveurs = suivis_->suiveurs(chemin, dessous);
  if (suiveurs.empty()) return;
  const std::string avis = phrases::avisSuivi(auteur, action, chemin);
  store::Suivi attente{store::SorteSuivi::kAttente,
                       "",
                       chemin,
                       avis,
                       static_cast<std::int64_t>(::time(nullptr)),
                       0,
                       {}};
  for (const std::string& nom : suiveurs) {
    if (nom == auteur) continue;
    Utilisateur* suiveur = hierarchieUtilisateur_->estUtilisateur(nom);
    if (suiveur == nullptr || !aLeDroit(Droit::kLecture, &noeud, suiveur)) continue;
    if (suiveur->estConnecte()) {
      notifierApresReponse(suiveur, avis);
    } else {
      attente.absents.push_back(nom);
    }
  }
  // One record (one row of the notice, one small row per absent follower).
  if (!attente.absents.empty()) noter(std::move(attente));
}

void Wiki::noterChangement(store::Changement changement, const CategorieComposite& noeud) {
  const bool dessous = noeud.estCategorie() && (changement.sorte == store::Sorte::kRenommage ||
                                                changement.sorte == store::Sorte::kDeplacement ||
                                                changement.sorte == store::Sorte::kSuppression);
  avertirSuivis(noeud, changement.chemin, changement.auteur, actionDe(changement), dessous);
  if (changement.sorte == store::Sorte::kRenommage) {
    suivis_->renommer(changement.chemin,
                      Suivis::cheminRenomme(changement.chemin, changement.nouveauNom));
  } else if (changement.sorte == store::Sorte::kDeplacement) {
    // A move's nouveauNom is the node's whole new path: the follows go with it.
    suivis_->renommer(changement.chemin, changement.nouveauNom);
  } else if (changement.sorte == store::Sorte::kSuppression) {
    suivis_->supprimer(changement.chemin);
  }
  noter(std::move(changement));
}

void Wiki::remettreAvisSuivis(Utilisateur& utilisateur) {
  Suivis::EnAttente attente;
  try {
    const store::Journal::Lecture lecture = journal_->lecture();
    attente = suivis_->enAttente(lecture.db(), utilisateur.getNom(), phrases::kAvisSuiviMax,
                                 static_cast<std::int64_t>(::time(nullptr)));
  } catch (const std::runtime_error& e) {
    console::ligne(std::string(kAvisIllisibles) + e.what());
    return;
  }
  if (attente.total == 0) return;
  // Queued behind the held mail, which is on the queue already.
  for (std::string& avis : attente.textes) notifier(&utilisateur, std::move(avis));
  const long long autres = attente.total - static_cast<long long>(phrases::kAvisSuiviMax);
  if (autres > 0) notifier(&utilisateur, phrases::avisAutresChangements(autres));
  noter(store::Suivi{
      store::SorteSuivi::kRemis, utilisateur.getNom(), "", "", 0, attente.dernier, {}});
}

namespace {

// suivre and nePlusSuivre: the request's fields checked, then `changement` in a batch with
// the requester and the fields (it asserts the batch's exclusive hold), its reply sent once
// the batch is durable.
template <class Changement>
void changerSuivi(Wiki& wiki, int slot, const Wiki::Champs& champs, Changement&& changement)
    EXCLUDES(wiki.verrouServeur()) {
  if (champs[1].empty()) {
    wiki.Envoyer(slot, phrases::kArgumentsInsuffisants);
    return;
  }
  std::string reponse;
  wiki.changerEnLot([&]() REQUIRES(wiki.verrouServeur()) {
    reponse = changement(*wiki.getUtilisateur(slot), champs);
  });
  wiki.Envoyer(slot, reponse);
}

}  // namespace

void Wiki::suivre(int slot, const Champs& champs) {
  changerSuivi(
      *this, slot, champs,
      [this](Utilisateur& utilisateur, const std::vector<std::string>& champs) {
        verrouTenuEnExclusif();
        const CategorieComposite* noeud = noeudSousVerrou(cheminDemande(champs));
        // A node the requester may not read is answered as one that does not
        // exist.
        if (noeud == nullptr || !aLeDroit(Droit::kLecture, noeud, &utilisateur)) {
          return champs[1] + std::string(phrases::kNonTrouve);
        }
        const std::string chemin = noeud->absoluteAdresse();
        if (suivis_->suit(utilisateur.getNom(), chemin)) {
          return std::string(phrases::kVousSuivezDeja) + champs[1] + ".";
        }
        suivis_->ajouter(utilisateur.getNom(), chemin);
        noter(store::Suivi{store::SorteSuivi::kSuivre, utilisateur.getNom(), chemin, "", 0, 0, {}});
        return std::string(phrases::kVousSuivez) + champs[1] + ".";
      });
}

void Wiki::nePlusSuivre(int slot, const Champs& champs) {
  changerSuivi(*this, slot, champs,
               [this](Utilisateur& utilisateur, const std::vector<std::string>& champs) {
                 verrouTenuEnExclusif();
                 // The follow is the user's own: it ends by its path, whatever the
                 // node's rights now.
                 const CategorieComposite* noeud = noeudSousVerrou(cheminDemande(champs));
                 const std::string chemin =
                     noeud != nullptr ? noeud->absoluteAdresse() : cheminDemande(champs);
                 if (!suivis_->suit(utilisateur.getNom(), chemin)) {
                   return std::string(phrases::kVousNeSuivezPas) + champs[1] + ".";
                 }
                 suivis_->retirer(utilisateur.getNom(), chemin);
                 noter(store::Suivi{
                     store::SorteSuivi::kNePlusSuivre, utilisateur.getNom(), chemin, "", 0, 0, {}});
                 return std::string(phrases::kVousNeSuivezPlus) + champs[1] + ".";
               });
}

void Wiki::suivis(int slot, const Champs& /*champs*/) {
  std::string liste;
  {
    Section section(*this, kEnPartage);
    const Utilisateur* utilisateur = getUtilisateur(slot);
    // Only what the user may read now: a node whose rights changed since tells nothing.
    for (const std::string& chemin : suivis_->cheminsDe(utilisateur->getNom())) {
      const CategorieComposite* noeud = noeudSousVerrou(chemin);
      if (noeud != nullptr && aLeDroit(Droit::kLecture, noeud, utilisateur)) {
        liste.append(chemin).push_back('\n');
      }
    }
  }
  if (liste.empty()) {
    Envoyer(slot, phrases::kVousNeSuivezRien);
    return;
  }
  outilsdoc::envoyerTexteLu(*this, slot, liste, kLibelleRecvSuivis);
}

// The commands this file serves (server/commandes.h).
COMMANDE_EN_LOT(45, w.suivre(s, c));
COMMANDE_EN_LOT(46, w.nePlusSuivre(s, c));
COMMANDE_PAR_ETAPES(47, w.suivis(s, c));
