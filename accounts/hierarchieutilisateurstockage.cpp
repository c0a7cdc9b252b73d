// The files of the accounts: server identity, users, groups, histories, and the
// first-run dialogue.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "accounts/groupe.h"
#include "accounts/hierarchieutilisateur.h"
#include "accounts/motdepasse.h"
#include "accounts/utilisateur.h"
#include "common/console.h"
#include "common/fichieratomique.h"
#include "common/noms.h"

namespace {

constexpr const char* kFichierInfos = kFichierInfosServeur;
constexpr const char* kRepertoireHistoriques = "Utilisateur/";

// The lines of a file as getline gives them: a last line without line feed counts, the
// empty text after a final line feed does not.
std::vector<std::string> lignes(const std::string& contenu) {
  std::vector<std::string> resultat;
  std::size_t debut = 0;
  while (debut < contenu.size()) {
    std::size_t fin = contenu.find('\n', debut);
    if (fin == std::string::npos) fin = contenu.size();
    resultat.push_back(contenu.substr(debut, fin - debut));
    debut = fin + 1;
  }
  return resultat;
}

// The `n` fields of a line: the first n - 1 end at the next "#", the last one is the
// rest of the line. Missing fields are empty.
std::vector<std::string> champs(const std::string& ligne, std::size_t n) {
  std::vector<std::string> resultat(n);
  std::size_t debut = 0;
  for (std::size_t i = 0; i + 1 < n && debut <= ligne.size(); ++i) {
    std::size_t fin = ligne.find('#', debut);
    if (fin == std::string::npos) fin = ligne.size();
    resultat[i] = ligne.substr(debut, fin - debut);
    debut = fin + 1;
  }
  if (debut <= ligne.size()) resultat[n - 1] = ligne.substr(debut);
  return resultat;
}

// A port as atoi reads it (leading blanks, a sign, the leading digits; 0 without
// digits), kept within the range of an int.
int lirePort(const std::string& texte) {
  errno = 0;
  const long valeur = std::strtol(texte.c_str(), nullptr, 10);
  if (valeur > INT_MAX) return INT_MAX;
  if (valeur < INT_MIN) return INT_MIN;
  return static_cast<int>(valeur);
}

std::string nomOuVide(const GroupeComposite* noeud) {
  return noeud != nullptr ? noeud->getNom() : std::string();
}

}  // namespace

// --- Server identity ------------------------------------------------------------------

void HierarchieUtilisateur::restaurerInfoServeurDuDur() {
  std::string contenu;
  if (!lireFichier(kFichierInfos, contenu)) {
    console::ligne(kLectureUtilisateursImpossible);
    return;
  }
  std::vector<std::string> l = lignes(contenu);
  l.resize(3);
  const std::vector<std::string> admin = champs(l[0], 5);
  groupeRoot_->setNom(l[1]);
  groupeBannis_->setNom(l[2]);
  Groupe* groupe = nullptr;
  if (admin[0] == groupeRoot_->getNom()) {
    groupe = groupeRoot_;
  } else if (admin[0] == groupeBannis_->getNom()) {
    groupe = groupeBannis_;
  } else {
    groupe = groupeRoot_->sousGroupeParNom(admin[0]);
  }
  if (groupe != nullptr) {
    admin_ = ajouterUtilisateur(admin[1], groupe, admin[2], admin[3], lirePort(admin[4]));
    infosAncienneForme_ = motdepasse::estAncienneForme(admin[2]);
  }
}

void HierarchieUtilisateur::configurerServeur(const ReponsesConfiguration& reponses) {
  admin_ =
      creerUtilisateur(reponses.nomAdmin, groupeRoot_, cryptageSha1(reponses.motDePasse), "", 0);
  groupeRoot_->setNom(reponses.groupeRacine);
  groupeBannis_->setNom(reponses.groupeBannis);
  enregistrerInfosServeurEnDur();
}

bool HierarchieUtilisateur::enregistrerInfosServeurEnDur() {
  if (admin_ == nullptr) return false;
  hacherAnciensMotsDePasse({admin_});
  const std::string contenu = nomOuVide(admin_->getGroupe()) + "#" + admin_->getNom() + "#" +
                              admin_->getMotDePasse() + "#" + admin_->getIp() + "#" +
                              std::to_string(admin_->getPort()) + "\n" + groupeRoot_->getNom() +
                              "\n" + groupeBannis_->getNom() + "\n";
  if (!ecrireFichierAtomique(kFichierInfos, contenu)) {
    console::ligne(kEcritureUtilisateursImpossible);
    return false;
  }
  return true;
}

// --- Users ----------------------------------------------------------------------------

std::string HierarchieUtilisateur::ligneUtilisateur(const Utilisateur* u) const {
  return nomOuVide(u->getGroupe()) + "#" + u->getNom() + "#" + u->getMotDePasse() + "#" +
         u->getIp() + "#" + std::to_string(u->getPort()) + "\n";
}

void HierarchieUtilisateur::hacherAnciensMotsDePasse(const std::vector<Utilisateur*>& comptes) {
  // Each account once (an owner stands in two lists), with the field read here: the
  // hash replaces that field only, never one that another thread has hashed meanwhile.
  std::vector<std::pair<Utilisateur*, std::string>> anciens;
  std::unordered_set<const Utilisateur*> vus;
  for (Utilisateur* u : comptes) {
    std::string champ = u->getMotDePasse();
    if (motdepasse::estAncienneForme(champ) && vus.insert(u).second) {
      anciens.emplace_back(u, std::move(champ));
    }
  }
  if (anciens.empty()) return;
  std::atomic<std::size_t> suivant{0};
  const auto hacherLaSuite = [&] {
    for (std::size_t i = suivant++; i < anciens.size(); i = suivant++) {
      // A field that cannot be hashed now stays as it is, to be hashed at the next write.
      auto& [compte, ancien] = anciens[i];
      if (auto champ = motdepasse::hacher(ancien)) {
        compte->remplacerMotDePasse(ancien, std::move(*champ));
      }
    }
  };
  const std::size_t fils =
      std::min<std::size_t>(anciens.size() - 1, std::thread::hardware_concurrency());
  std::vector<std::thread> aides;
  for (std::size_t i = 0; i < fils; ++i) aides.emplace_back(hacherLaSuite);
  hacherLaSuite();
  for (std::thread& t : aides) t.join();
}

bool HierarchieUtilisateur::enregistrerUtilisateursEnDur() {
  std::vector<Utilisateur*> tous = groupeRoot_->tousMesUtilisateursRecursif();
  const std::vector<Utilisateur*> bannis = groupeBannis_->tousMesUtilisateursRecursif();
  tous.insert(tous.end(), bannis.begin(), bannis.end());
  const std::string nomAdmin = nomOuVide(admin_);
  hacherAnciensMotsDePasse(tous);
  std::string contenu;
  for (const Utilisateur* u : tous) {
    if (u->getNom() != nomAdmin) contenu += ligneUtilisateur(u);
  }
  if (infosAncienneForme_.exchange(false) && !enregistrerInfosServeurEnDur()) {
    infosAncienneForme_ = true;
  }
  if (!ecrireFichierAtomique(kFichierUtilisateurs, contenu)) {
    console::ligne(kEcritureUtilisateursImpossible);
    return false;
  }
  return true;
}

bool HierarchieUtilisateur::enregistrerUtilisateurEnDur(Utilisateur* u) {
  if (u == nullptr) return false;
  hacherAnciensMotsDePasse({u});
  if (!ajouterAuFichier(kFichierUtilisateurs, ligneUtilisateur(u))) {
    console::ligne(kEcritureUtilisateursImpossible);
    return false;
  }
  return true;
}

Groupe* HierarchieUtilisateur::groupePourLigne(const std::string& nom) const {
  if (nom == groupeRoot_->getNom()) return groupeRoot_;
  if (nom == groupeBannis_->getNom()) return groupeBannis_;
  // Groups stand directly in the root group, so its first subgroup of that name is the
  // first one of its whole tree.
  return groupeRoot_->sousGroupeParNom(nom);
}

void HierarchieUtilisateur::restaurerUtilisateursDuDur() {
  std::string contenu;
  if (!lireFichier(kFichierUtilisateurs, contenu)) {
    console::ligne(kLectureUtilisateursImpossible);
    return;
  }
  for (const std::string& ligne : lignes(contenu)) {
    if (ligne.empty()) continue;
    const std::vector<std::string> c = champs(ligne, 5);
    Groupe* groupe = groupePourLigne(c[0]);
    if (groupe == nullptr) {
      // No account is dropped: a user of a lost group goes back to the root group.
      console::ligne("L'utilisateur " + c[1] + " est placé dans le groupe " +
                     groupeRoot_->getNom() + " : son groupe " + c[0] + " est introuvable.");
      groupe = groupeRoot_;
    }
    Utilisateur* u = ajouterUtilisateur(c[1], groupe, c[2], c[3], lirePort(c[4]));
    lierProprietaireGroupe(u);
  }
}

// --- Groups ---------------------------------------------------------------------------

std::string HierarchieUtilisateur::ligneGroupe(const Groupe* g) const {
  // A group without owner (only an inconsistent file can bring one) keeps an empty
  // owner field, which reads back as no owner.
  return g->getNom() + "#" + nomOuVide(g->getParent()) + "#" + nomOuVide(g->getProprietaire()) +
         "\n";
}

bool HierarchieUtilisateur::enregistrerGroupesEnDur() {
  std::string contenu;
  for (const Groupe* g : groupeRoot_->tousMesGroupesRecursif()) contenu += ligneGroupe(g);
  if (!ecrireFichierAtomique(kFichierGroupes, contenu)) {
    console::ligne(kEcritureGroupesImpossible);
    return false;
  }
  return true;
}

bool HierarchieUtilisateur::enregistrerGroupeEnDur(Groupe* g) {
  if (g == nullptr) return false;
  if (!ajouterAuFichier(kFichierGroupes, ligneGroupe(g))) {
    console::ligne(kEcritureGroupesImpossible);
    return false;
  }
  return true;
}

void HierarchieUtilisateur::restaurerGroupesDuDur() {
  std::string contenu;
  if (!lireFichier(kFichierGroupes, contenu)) {
    console::ligne(kLectureGroupesImpossible);
    return;
  }
  for (const std::string& ligne : lignes(contenu)) {
    if (ligne.empty()) continue;
    const std::vector<std::string> c = champs(ligne, 3);
    const std::string& nom = c[0];
    if (nom == groupeRoot_->getNom() || nom == groupeBannis_->getNom() ||
        groupeRoot_->appartientParNom(nom)) {
      console::ligne("La ligne du groupe " + nom +
                     " est ignorée : un groupe de ce nom existe déjà.");
      continue;
    }
    Groupe* groupe = nullptr;
    if (c[1] == groupeRoot_->getNom() || groupeRoot_->sousGroupeParNom(c[1]) != nullptr) {
      // Groups do not nest: a group is created in the root group in both cases.
      groupe = ajouterGroupe(nom, groupeRoot_, nullptr);
    }
    proprioS_.push_back({c[2], groupe});
    if (groupe != nullptr) premierLien_.emplace(c[2], groupe);
  }
}

// --- Histories ------------------------------------------------------------------------

bool HierarchieUtilisateur::enregistrerHistoriqueUtilisateur(Utilisateur* u) {
  if (u == nullptr) return false;
  const std::string nom = u->getNom();
  if (!estComposantDeChemin(nom)) {
    console::ligne("L'historique de l'utilisateur " + nom +
                   " n'est pas enregistré : son nom ne peut pas servir de nom de fichier.");
    return false;
  }
  const std::string chemin = kRepertoireHistoriques + nom;
  const bool ecrit = u->ecrireNouvellesEntrees([&chemin](std::span<const std::string> entrees) {
    std::string bloc;
    if (!entrees.empty()) {
      bloc.append(kSeparateurHistorique).append("\n");
      for (const std::string& entree : entrees) bloc.append(entree).append("\n");
    }
    return ajouterAuFichier(chemin, bloc);
  });
  if (!ecrit) console::ligne("Impossible d'ouvrir le fichier " + chemin + " en écriture !");
  return ecrit;
}

bool HierarchieUtilisateur::enregistrerHistoriqueUtilisateurs() {
  bool tous = true;
  for (Utilisateur* u : groupeRoot_->tousMesUtilisateursRecursif()) {
    if (!enregistrerHistoriqueUtilisateur(u)) tous = false;
  }
  return tous;
}
