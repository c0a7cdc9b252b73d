/*
 * Keeps a group's members in an ordered list, mirrored by a position map, per-name indexes, a map
 * of subgroups by rank and a back-link stored in the member itself. addElement and removeElement
 * change these together, so a member has to enter or leave through them. Each append draws a new
 * rank from prochainRang_, and look-ups compare ranks to give the answer a scan in member order
 * would give. Ownership is a separate link, set by setProprietaire: owning a group does not make a
 * user one of its members.
 */
#include "accounts/groupe.h"

#include <algorithm>
#include <utility>

#include "accounts/utilisateur.h"

namespace {

constexpr std::string_view kAucunGroupe = "Aucun groupe n'à encore été créé.";

}  // namespace

Groupe::Groupe(std::string nom, Groupe* parent, Utilisateur* proprietaire)
    : GroupeComposite(std::move(nom), parent) {
  // Called from this body because addElement relies on dynamic_cast, which would not yet see a
  // Groupe during the base constructor. The base has already set parent_, so addElement finds no
  // other group to detach from.
  rejoindreParent(parent);
  if (proprietaire != nullptr) setProprietaire(proprietaire);
}

template <typename T>
void Groupe::indexer(IndexNoms<T>& index, const std::string& nom, std::uint64_t rang, T* noeud) {
  auto& entrees = index[nom];
  // A fresh append lands at the end, but a renamed subgroup keeps its old rank and may belong in
  // the middle: rank 5 entering ranks 2 and 7 goes between them, and 2 stays in front.
  const auto place = std::upper_bound(
      entrees.begin(), entrees.end(), rang,
      [](std::uint64_t r, const std::pair<std::uint64_t, T*>& e) { return r < e.first; });
  entrees.insert(place, {rang, noeud});
}

template <typename T>
void Groupe::desindexer(IndexNoms<T>& index, const std::string& nom, const T* noeud) {
  const auto trouve = index.find(nom);
  if (trouve == index.end()) return;
  auto& entrees = trouve->second;
  std::erase_if(entrees, [noeud](const auto& e) { return e.second == noeud; });
  // An empty list must not stay behind: the look-ups call front() on whatever they find, and
  // appartientParNom takes the mere presence of the key as a yes.
  if (entrees.empty()) index.erase(trouve);
}

int Groupe::nbElement() const { return static_cast<int>(membres_.size()); }

Groupe* Groupe::addElement(GroupeComposite* e) {
  if (e == nullptr || appartient(e)) return this;
  // When a subgroup moves, its former parent's removeElement first takes over its owner and direct
  // users, so it arrives here without them. A node whose parent is already this group but which is
  // not listed is simply appended.
  if (e->getParent() != nullptr && e->getParent() != this) e->getParent()->removeElement(e);
  e->setParent(this);
  Membre membre{e, dynamic_cast<Utilisateur*>(e), dynamic_cast<Groupe*>(e), prochainRang_++};
  membres_.push_back(membre);
  // List iterators stay valid while other members come and go, which is what allows them to be
  // stored here.
  positions_.emplace(e, std::prev(membres_.end()));
  if (membre.utilisateur != nullptr) {
    indexer(utilisateursParNom_, e->nom_, membre.rang, membre.utilisateur);
  } else if (membre.groupe != nullptr) {
    indexer(groupesParNom_, e->nom_, membre.rang, membre.groupe);
    sousGroupes_.emplace(membre.rang, membre.groupe);
  }
  // The back-link lets setNom find the indexes to update and lets the registry compute a node's
  // place by climbing from it.
  e->appartenances_.push_back({this, membre.rang});
  return this;
}

bool Groupe::removeElement(GroupeComposite* e) {
  auto position = positions_.find(e);
  if (position == positions_.end()) return false;
  if (Groupe* g = position->second->groupe) {
    // The subgroup's people are appended here before it leaves. addElement takes each user out of
    // the subgroup's own list, so the loop needs the separate vector that tousMesUtilisateurs
    // returns.
    if (g->getProprietaire() != nullptr) addElement(g->getProprietaire());
    for (Utilisateur* u : g->tousMesUtilisateurs()) addElement(u);
    position = positions_.find(e);  // the appends above may have rehashed the map
  }
  // Copied because the rank and typed pointers are still needed once the list entry is erased.
  const Membre membre = *position->second;
  membres_.erase(position->second);
  positions_.erase(position);
  if (membre.utilisateur != nullptr) {
    desindexer(utilisateursParNom_, e->nom_, membre.utilisateur);
  } else if (membre.groupe != nullptr) {
    desindexer(groupesParNom_, e->nom_, membre.groupe);
    sousGroupes_.erase(membre.rang);
  }
  std::erase_if(e->appartenances_, [this](const Appartenance& a) { return a.groupe == this; });
  return true;
}

bool Groupe::appartient(const GroupeComposite* e) const { return positions_.count(e) != 0; }

bool Groupe::appartientParNom(const std::string& nom) const {
  return groupesParNom_.count(nom) != 0;
}

Utilisateur* Groupe::appartientUtilisateurParNom(const std::string& nom) const {
  const auto trouve = utilisateursParNom_.find(nom);
  // Entries are sorted by rank and never left empty, so the front one is the earliest added.
  return trouve == utilisateursParNom_.end() ? nullptr : trouve->second.front().second;
}

Utilisateur* Groupe::appartientUtilisateurParNomRecursif(const std::string& nom) const {
  // The first direct user of that name, unless a subgroup standing before it has one.
  const auto trouve = utilisateursParNom_.find(nom);
  Utilisateur* direct = nullptr;
  // With no direct match the limit is the largest rank, so every subgroup gets searched.
  std::uint64_t rangDirect = UINT64_MAX;
  if (trouve != utilisateursParNom_.end()) {
    direct = trouve->second.front().second;
    rangDirect = trouve->second.front().first;
  }
  for (const auto& [rang, sousGroupe] : sousGroupes_) {
    // With a direct match at rank 5 and subgroups at ranks 3 and 8, the one at 3 is searched first
    // and may win; reaching 8 ends the loop and the direct user is returned.
    if (rang > rangDirect) break;
    if (Utilisateur* u = sousGroupe->appartientUtilisateurParNomRecursif(nom)) return u;
  }
  return direct;
}

std::vector<Utilisateur*> Groupe::tousMesUtilisateurs() const {
  std::vector<Utilisateur*> liste;
  for (const Membre& m : membres_) {
    if (m.utilisateur != nullptr) liste.push_back(m.utilisateur);
  }
  return liste;
}

std::vector<Utilisateur*> Groupe::tousMesUtilisateursRecursif() const {
  std::vector<Utilisateur*> liste;
  // A user can appear several times in the result, for instance when owning two groups of the
  // tree.
  if (proprietaire_ != nullptr) liste.push_back(proprietaire_);
  for (const Membre& m : membres_) {
    if (m.utilisateur != nullptr) {
      liste.push_back(m.utilisateur);
    } else if (m.groupe != nullptr) {
      const auto sous = m.groupe->tousMesUtilisateursRecursif();
      liste.insert(liste.end(), sous.begin(), sous.end());
    }
  }
  return liste;
}

std::vector<Groupe*> Groupe::tousMesGroupes() const {
  std::vector<Groupe*> liste;
  liste.reserve(sousGroupes_.size());
  for (const auto& entree : sousGroupes_) liste.push_back(entree.second);
  return liste;
}

std::vector<Groupe*> Groupe::tousMesGroupesRecursif() const {
  std::vector<Groupe*> liste;
  for (const auto& entree : sousGroupes_) {
    liste.push_back(entree.second);
    const auto sous = entree.second->tousMesGroupesRecursif();
    liste.insert(liste.end(), sous.begin(), sous.end());
  }
  return liste;
}

Groupe* Groupe::sousGroupeParNom(const std::string& nom) const {
  const auto trouve = groupesParNom_.find(nom);
  return trouve == groupesParNom_.end() ? nullptr : trouve->second.front().second;
}

Utilisateur* Groupe::getProprietaire() const { return proprietaire_; }

void Groupe::setProprietaire(Utilisateur* u) {
  if (u != nullptr) {
    // Must precede setGroupe, since getGroupe is what tells which member list to leave.
    if (Groupe* ancien = u->getGroupe()) ancien->removeElement(u);
    u->setGroupe(this);
  }
  // The former owner loses its back-link while proprietaire_ still points to it; it is not put
  // into a member list here. Reinstalling the same owner removes the link and adds it again below.
  if (proprietaire_ != nullptr) std::erase(proprietaire_->groupesPossedes_, this);
  proprietaire_ = u;
  if (u != nullptr && std::find(u->groupesPossedes_.begin(), u->groupesPossedes_.end(), this) ==
                          u->groupesPossedes_.end()) {
    u->groupesPossedes_.push_back(this);
  }
}

std::string Groupe::lsGroupe() const {
  std::string texte = "Groupes : \n      ";
  for (const auto& entree : sousGroupes_)
    texte.append("[").append(entree.second->getNom()).append("]\n      ");
  if (sousGroupes_.empty()) texte += kAucunGroupe;
  return texte;
}

std::string Groupe::lsUtilisateur() const {
  std::string texte = getNom() + " : ";
  for (const Membre& m : membres_) {
    if (m.utilisateur != nullptr) texte.append("[").append(m.utilisateur->getNom()).append("]    ");
  }
  return texte;
}

std::string Groupe::ligneUtilisateur(const Utilisateur* u) const {
  return std::string(" |     [").append(u->getNom()).append("]    \n");
}

std::string Groupe::ls() const {
  const Utilisateur* o = proprietaire_;
  const std::string nomProprietaire = o != nullptr ? o->getNom() : std::string();
  const std::string ligneProprietaire =
      std::string(" |   [Proprio|").append(nomProprietaire).append("]    \n");
  // Members listed in a section: users other than the owner, by connected state.
  auto section = [&](bool connectes, std::string& texte) {
    int compteur = 0;
    // The owner counts too, so the fallback sentence appears just when the section has no line at
    // all.
    if (o != nullptr && o->estConnecte() == connectes) {
      texte += ligneProprietaire;
      ++compteur;
    }
    for (const Membre& m : membres_) {
      const Utilisateur* u = m.utilisateur;
      // An owner who is also a member already has the owner line, so the name test skips the
      // member entry.
      if (u == nullptr || (o != nullptr && u->getNom() == nomProprietaire)) continue;
      if (u->estConnecte() != connectes) continue;
      texte += ligneUtilisateur(u);
      ++compteur;
    }
    return compteur;
  };
  std::string texte = std::string("----Groupe : ").append(getNom()).append("----\n");
  texte += " | ----Connecté----\n";
  if (section(true, texte) == 0) texte += " |     Il n'y a pas d'utilisateur connecté.\n";
  texte += " | ----Non Connecté----\n";
  if (section(false, texte) == 0) texte += " |     Tous les utilisateurs sont connectés.\n";
  if (!membresEnAttente_.empty()) {
    texte += " | ----En attente----\n";
    for (const Utilisateur* u : membresEnAttente_) texte += ligneUtilisateur(u);
  }
  return texte;
}

void Groupe::setNom(std::string nom) {
  // The old name is kept because it is the key under which the parent's index still files this
  // group.
  const std::string ancien = nom_;
  nom_ = std::move(nom);
  for (const Appartenance& a : appartenances_) a.groupe->renommerSousGroupe(this, ancien, nom_);
}

void Groupe::renommerSousGroupe(Groupe* g, const std::string& ancien, const std::string& nouveau) {
  const auto position = positions_.find(g);
  if (position == positions_.end()) return;
  desindexer(groupesParNom_, ancien, g);
  // Reusing the stored rank keeps the subgroup's place in member order despite the new name.
  indexer(groupesParNom_, nouveau, position->second->rang, g);
}

void Groupe::ajouterMembreEnAttente(Utilisateur* u) { membresEnAttente_.push_back(u); }

std::vector<Utilisateur*>& Groupe::tousMesUtilisateursEnAttente() { return membresEnAttente_; }

bool Groupe::retirerMembreEnAttente(Utilisateur* u) {
  const auto trouve = std::find(membresEnAttente_.begin(), membresEnAttente_.end(), u);
  if (trouve == membresEnAttente_.end()) return false;
  membresEnAttente_.erase(trouve);
  return true;
}

void Groupe::accepterUtilisateur(int i) {
  // With three waiting users, 0 to 2 are accepted. A user who is already a member is not added
  // twice but still leaves the waiting list.
  if (i < 0 || static_cast<std::size_t>(i) >= membresEnAttente_.size()) return;
  Utilisateur* u = membresEnAttente_[static_cast<std::size_t>(i)];
  addElement(u);
  u->mettreEnAttentePourRejoindreGroupe(nullptr);
  membresEnAttente_.erase(membresEnAttente_.begin() + i);
}
