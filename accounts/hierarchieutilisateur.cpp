/*
 * Builds the accounts registry at start-up, creates its nodes and answers name look-ups.
 * Construction sets up the root and banned groups, reads or asks for the administrator, then
 * restores groups and users. Users created here enter the name, folded-name and key indexes, which
 * the look-ups consult instead of walking the tree. A look-up takes the candidates of a name,
 * filters them and keeps the one whose key of ranks comes last in walk order. Those ranks are kept
 * by the groups, so a moved user needs no change to the indexes.
 */
#include "accounts/hierarchieutilisateur.h"

#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "accounts/groupe.h"
#include "accounts/motdepasse.h"
#include "accounts/utilisateur.h"
#include "common/console.h"
#include "common/noms.h"
#include "common/sha1.h"

namespace {

constexpr std::string_view kEchecSha1 =
    "Probleme avec le sha1 apres la réception du mot de passe pour l'authentification";
// Places of the walk of the look-ups: the root group's tree, the administrator, then
// the banned group's tree.
constexpr std::uint64_t kArbreRacine = 0;
// These three values form the first element of a key, so their order alone decides between places:
// {0, 5, 3} < {1} < {2, 2}, whatever the ranks that follow.
constexpr std::uint64_t kPlaceAdmin = 1;
constexpr std::uint64_t kArbreBannis = 2;
// Deeper than any tree the commands build; a guard against a cycle made by hand.
constexpr int kProfondeurMax = 64;

}  // namespace

HierarchieUtilisateur::HierarchieUtilisateur(const DemandeConfiguration& demande) {
  auto racine = std::make_unique<Groupe>("utilisateurs", nullptr, nullptr);
  auto bannis = std::make_unique<Groupe>("Bannis", nullptr, nullptr);
  // The raw pointers are taken before the moves empty `racine` and `bannis`; they stay valid
  // because `noeuds_` holds pointers, so its growth never moves a node.
  groupeRoot_ = racine.get();
  groupeBannis_ = bannis.get();
  noeuds_.push_back(std::move(racine));
  noeuds_.push_back(std::move(bannis));
  if (::mkdir("Utilisateur", 0755) != 0 && errno != EEXIST) console::erreurSysteme("mkdir");

  // Both groups must exist by now, since the restore renames them and places the administrator in
  // one of them. Virtual calls made from this constructor run this class's versions, not a derived
  // class's override.
  restaurerInfoServeurDuDur();
  if (admin_ == nullptr) {
    // Every answer is had before anything is created, so a dialogue that ends early
    // leaves neither an administrator nor a file behind.
    std::optional<ReponsesConfiguration> reponses;
    // The test is needed because calling an empty std::function throws std::bad_function_call;
    // without a `demande`, `reponses` stays empty and leads to ConfigurationAbsente.
    if (demande) reponses = demande();
    if (!reponses) throw ConfigurationAbsente();
    configurerServeur(*reponses);
  }
  // The root group comes second because `setProprietaire` changes the owner's group: the
  // administrator must end with the root group as its group.
  groupeBannis_->setProprietaire(admin_);
  groupeRoot_->setProprietaire(admin_);
  // Groups come before users: a user line looks up its group by name, and `lierProprietaireGroupe`
  // needs the owner links read from the groups file.
  restaurerGroupesDuDur();
  restaurerUtilisateursDuDur();
}

// Defined here because destroying the unique_ptrs of `noeuds_` needs the complete GroupeComposite,
// which the header only declares.
HierarchieUtilisateur::~HierarchieUtilisateur() = default;

std::string HierarchieUtilisateur::cryptageSha1(std::string texte) {
  std::string digest;
  if (!calculerDigestTexte(texte, digest)) {
    console::ligne(kEchecSha1);
    return {};
  }
  return digest;
}

// --- Look-ups -------------------------------------------------------------------------

HierarchieUtilisateur::CleParcours HierarchieUtilisateur::cleParcours(const Groupe* g,
                                                                      int profondeur) const {
  // The recursion climbs from the node to a top group and appends ranks on the way back. A group
  // of rank 5 in the root group gives {0, 5}, and its member of rank 3 gives {0, 5, 3}.
  if (g == groupeRoot_) return {kArbreRacine};
  if (g == groupeBannis_) return {kArbreBannis};
  CleParcours meilleure;
  if (profondeur >= kProfondeurMax) return meilleure;
  for (const auto& a : g->appartenances_) {
    CleParcours cle = cleParcours(a.groupe, profondeur + 1);
    // An empty key means the containing group is not reached. Appending a rank to it would make a
    // key such as {1}, which would pass for a real place in the walk.
    if (cle.empty()) continue;
    cle.push_back(a.rang);
    if (meilleure < cle) meilleure = std::move(cle);
  }
  return meilleure;
}

HierarchieUtilisateur::CleParcours HierarchieUtilisateur::cleParcours(const Utilisateur* u) const {
  // The walk lists a user where it is a member (at its rank) and where it owns a group
  // (before that group's members, rank 0); the administrator also stands between the
  // two trees.
  CleParcours meilleure;
  auto retenir = [&meilleure](CleParcours cle, std::uint64_t rang) {
    if (cle.empty()) return;
    cle.push_back(rang);
    if (meilleure < cle) meilleure = std::move(cle);
  };
  for (const auto& a : u->appartenances_) retenir(cleParcours(a.groupe, 0), a.rang);
  for (const Groupe* g : u->groupesPossedes_) retenir(cleParcours(g, 0), 0);
  // The administrator counts at least as {1}, which beats any place in the root tree; as owner of
  // the banned group it has {2, 0}, which is later and is kept.
  if (u == admin_ && meilleure < CleParcours{kPlaceAdmin}) meilleure = {kPlaceAdmin};
  return meilleure;
}

// Follows the same links and depth limit as `cleParcours`, but stops at the first path that
// reaches a top group.
bool HierarchieUtilisateur::estAtteint(const Groupe* g, int profondeur) const {
  if (g == groupeRoot_ || g == groupeBannis_) return true;
  if (profondeur >= kProfondeurMax) return false;
  for (const auto& a : g->appartenances_) {
    if (estAtteint(a.groupe, profondeur + 1)) return true;
  }
  return false;
}

bool HierarchieUtilisateur::estAtteint(const Utilisateur* u) const {
  if (u == admin_) return true;
  for (const auto& a : u->appartenances_) {
    if (estAtteint(a.groupe, 0)) return true;
  }
  for (const Groupe* g : u->groupesPossedes_) {
    if (estAtteint(g, 0)) return true;
  }
  return false;
}

template <typename Filtre>
Utilisateur* HierarchieUtilisateur::dernierDuParcours(const std::string& nom,
                                                      Filtre accepte) const {
  const auto trouve = utilisateursParNom_.find(nom);
  if (trouve == utilisateursParNom_.end()) return nullptr;
  const std::vector<Utilisateur*>& candidats = trouve->second;
  // With one candidate there is nothing to order, so no key is built; the user must still be
  // reached by the walk to be returned.
  if (candidats.size() == 1) {
    Utilisateur* seul = candidats.front();
    return accepte(seul) && estAtteint(seul) ? seul : nullptr;
  }
  // Several users of that name (only inconsistent files bring them): order them.
  Utilisateur* dernier = nullptr;
  CleParcours cleDernier;
  for (Utilisateur* u : candidats) {
    if (!accepte(u)) continue;
    CleParcours cle = cleParcours(u);
    if (cle.empty() || (dernier != nullptr && cle < cleDernier)) continue;
    dernier = u;
    cleDernier = std::move(cle);
  }
  return dernier;
}

Utilisateur* HierarchieUtilisateur::estUtilisateur(std::string nom, std::string motDePasse) {
  return estUtilisateur(nom, motDePasse, {});
}

Utilisateur* HierarchieUtilisateur::estUtilisateur(const std::string& nom,
                                                   const std::string& motDePasse,
                                                   const VerificationsFaites& faites) {
  return dernierDuParcours(nom, [&](const Utilisateur* u) {
    const std::string stocke = u->getMotDePasse();
    // Results are matched by the stored field's text, not by user, so a field replaced since the
    // check finds no match and is verified again below.
    for (const auto& [champ, juste] : faites) {
      if (champ == stocke) return juste;
    }
    return motdepasse::verifier(stocke, motDePasse);
  });
}

std::vector<std::string> HierarchieUtilisateur::motsDePasseStockes(const std::string& nom) const {
  std::vector<std::string> champs;
  const auto trouve = utilisateursParNom_.find(nom);
  if (trouve == utilisateursParNom_.end()) return champs;
  for (const Utilisateur* u : trouve->second) champs.push_back(u->getMotDePasse());
  return champs;
}

Utilisateur* HierarchieUtilisateur::estUtilisateur(std::string nom) {
  return dernierDuParcours(nom, [](const Utilisateur*) { return true; });
}

bool HierarchieUtilisateur::estNomPris(const std::string& nom) const {
  const std::string plie = plierNom(nom);
  // The two group names are folded at each call because `setNom` can change them, and `nomsPlies_`
  // holds user names only.
  return nomsPlies_.contains(plie) || plie == plierNom(groupeRoot_->getNom()) ||
         plie == plierNom(groupeBannis_->getNom());
}

// --- Creation -------------------------------------------------------------------------

Groupe* HierarchieUtilisateur::ajouterGroupe(std::string nom, Groupe* parent,
                                             Utilisateur* proprietaire) {
  auto groupe = std::make_unique<Groupe>(std::move(nom), parent != nullptr ? parent : groupeRoot_,
                                         proprietaire);
  Groupe* cree = groupe.get();
  noeuds_.push_back(std::move(groupe));
  return cree;
}

Utilisateur* HierarchieUtilisateur::ajouterUtilisateur(std::string nom, Groupe* groupe,
                                                       std::string motDePasse, std::string ip,
                                                       int port) {
  return creerUtilisateur(std::move(nom), groupe != nullptr ? groupe : groupeRoot_,
                          std::move(motDePasse), std::move(ip), port);
}

Utilisateur* HierarchieUtilisateur::creerUtilisateur(std::string nom, Groupe* groupe,
                                                     std::string motDePasse, std::string ip,
                                                     int port) {
  long cle = Utilisateur::cleDepuisNom(nom, 0);
  // Message keys must be unique: while the key is taken, the next attempt number gives another
  // one, starting from 1 after the initial 0.
  for (unsigned essai = 1; cles_.count(cle) != 0; ++essai) {
    cle = Utilisateur::cleDepuisNom(nom, essai);
  }
  auto utilisateur =
      std::make_unique<Utilisateur>(nom, groupe, std::move(motDePasse), std::move(ip), port, cle);
  Utilisateur* cree = utilisateur.get();
  noeuds_.push_back(std::move(utilisateur));
  ++nomsPlies_[plierNom(nom)];
  // The move of `nom` comes last because the key, the user and the folded name are all made from
  // it.
  utilisateursParNom_[std::move(nom)].push_back(cree);
  cles_.insert(cle);
  return cree;
}

// --- Accessors and owner links --------------------------------------------------------

Groupe* HierarchieUtilisateur::getGroupeRoot() const { return groupeRoot_; }

Groupe* HierarchieUtilisateur::getGroupeBannis() const { return groupeBannis_; }

Utilisateur* HierarchieUtilisateur::getAdmin() const { return admin_; }

const std::vector<LienProprietaire>& HierarchieUtilisateur::getProprioS() const {
  return proprioS_;
}

// Lists direct members only, so the administrator, who owns the root group without being its
// member, does not appear.
std::string HierarchieUtilisateur::getUtilisateurs() const {
  std::string texte;
  for (const Utilisateur* u : groupeRoot_->tousMesUtilisateurs()) {
    texte += "[ " + u->getNom() + " ] ";
  }
  return texte;
}

// During the restore this runs after each user is created in the group of its line; a match then
// moves it out of that group's members to own the linked one. The link is not used up, so a later
// user of the same name takes the ownership over.
Groupe* HierarchieUtilisateur::lierProprietaireGroupe(Utilisateur* u) {
  if (u == nullptr) return nullptr;
  const auto trouve = premierLien_.find(u->getNom());
  if (trouve == premierLien_.end()) return nullptr;
  trouve->second->setProprietaire(u);
  return trouve->second;
}
