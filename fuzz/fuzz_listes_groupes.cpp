// The readers of the groups' listings and of the denounced articles on any bytes: no name
// read holds a line end; the listing the server would write from what was read reads back
// the same (groups, owner, members by state, requests); the denounced articles' reader
// takes only a listing it writes back byte for byte.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "web/listesgroupes.h"

namespace {

using listesgroupes::Groupe;
using listesgroupes::Membre;

void verifier(bool condition) {
  if (!condition) __builtin_trap();
}

bool uneLigne(const std::string& nom) { return nom.find('\n') == std::string::npos; }

// The server's layout of a group (connected first, the owner first of its section).
std::string ecrire(const Groupe& g) {
  std::string t = "----Groupe : " + g.nom + "----\n";
  for (const bool connectes : {true, false}) {
    t += connectes ? " | ----Connecté----\n" : " | ----Non Connecté----\n";
    int n = 0;
    if (g.proprietaire && g.proprietaire->connecte == connectes) {
      t += " |   [Proprio|" + g.proprietaire->nom + "]    \n";
      ++n;
    }
    for (const Membre& m : g.membres) {
      if (m.connecte != connectes) continue;
      t += " |     [" + m.nom + "]    \n";
      ++n;
    }
    if (n == 0) t += connectes ? " |     Personne.\n" : " |     Tous.\n";
  }
  if (!g.enAttente.empty()) {
    t += " | ----En attente----\n";
    for (const std::string& nom : g.enAttente) t += " |     [" + nom + "]    \n";
  }
  return t;
}

bool memes(const Groupe& a, const Groupe& b) {
  auto memeMembre = [](const Membre& x, const Membre& y) {
    return x.nom == y.nom && x.connecte == y.connecte;
  };
  return a.nom == b.nom && a.proprietaire.has_value() == b.proprietaire.has_value() &&
         (!a.proprietaire || memeMembre(*a.proprietaire, *b.proprietaire)) &&
         std::equal(a.membres.begin(), a.membres.end(), b.membres.begin(), b.membres.end(),
                    memeMembre) &&
         a.enAttente == b.enAttente;
}

void groupes(std::string_view entree) {
  const auto noms = listesgroupes::lireGroupes(entree);
  if (!noms) return;
  std::string refait = "Groupes : \n      ";
  for (const std::string& nom : *noms) {
    verifier(uneLigne(nom));
    refait += "[" + nom + "]\n      ";
  }
  if (noms->empty()) refait += "Aucun groupe.";
  verifier(listesgroupes::lireGroupes(refait) == noms);
}

void monGroupe(std::string_view entree) {
  auto lus = listesgroupes::lireMonGroupe(entree);
  std::string refait;
  for (Groupe& g : lus) {
    verifier(uneLigne(g.nom));
    verifier(!g.proprietaire || uneLigne(g.proprietaire->nom));
    for (const Membre& m : g.membres) verifier(uneLigne(m.nom));
    for (const std::string& nom : g.enAttente) verifier(uneLigne(nom));
    // Written back, the connected ones come first: the same order once sorted so.
    std::stable_partition(g.membres.begin(), g.membres.end(),
                          [](const Membre& m) { return m.connecte; });
    refait += ecrire(g);
  }
  const auto relus = listesgroupes::lireMonGroupe(refait);
  verifier(relus.size() == lus.size());
  for (std::size_t i = 0; i < lus.size(); ++i) verifier(memes(relus[i], lus[i]));
}

void denonces(std::string_view entree) {
  const auto chemins = listesgroupes::lireArticlesDenonces(entree);
  if (!chemins) return;
  std::string refait = chemins->empty() ? "vide" : "";
  for (const std::string& chemin : *chemins) refait += "[ " + chemin + " ]    ";
  verifier(refait == entree);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
  const std::string_view entree(reinterpret_cast<const char*>(donnees), taille);
  groupes(entree);
  monGroupe(entree);
  denonces(entree);
  return 0;
}
