/*
 * Turns typed paths into lists of names below the root, turns such lists back into path text, and
 * pulls the names out of a category listing. resoudre walks the path, cible uses it for the
 * category part, and an empty list stands for the root.
 */
#include "client/chemin.h"

namespace {

constexpr std::string_view kFinElement = "]    ";

// Empty pieces are kept: "/a" gives "" and "a", and an empty text gives one empty piece, so the
// result is never empty and front() in resoudre is valid.
std::vector<std::string> morceaux(const std::string& texte) {
  std::vector<std::string> liste;
  std::string courant;
  for (char c : texte) {
    if (c == '/') {
      liste.push_back(courant);
      courant.clear();
    } else {
      courant += c;
    }
  }
  liste.push_back(courant);
  return liste;
}

}  // namespace

std::vector<std::string> Chemin::resoudre(const std::string& tape) const {
  const std::vector<std::string> parties = morceaux(tape);
  const bool absolu = tape.starts_with('/') || parties.front() == racine_;
  std::vector<std::string> noms = absolu ? std::vector<std::string>{} : noms_;
  for (const std::string& nom : parties) {
    if (nom.empty() || nom == "." || nom == racine_) continue;
    if (nom == "..") {
      if (!noms.empty()) noms.pop_back();
      continue;
    }
    noms.push_back(nom);
  }
  return noms;
}

std::string Chemin::texte(const std::vector<std::string>& noms) const {
  std::string chemin = racine_;
  for (const std::string& nom : noms) chemin += "/" + nom;
  return chemin;
}

Chemin::Cible Chemin::cible(const std::string& tape) const {
  const std::size_t barre = tape.rfind('/');
  if (barre == std::string::npos) return {texte(), tape};
  // The slash stays in the category part: "/nom" then resolves "/", the root, whereas an empty
  // text would mean the current category.
  return {texte(resoudre(tape.substr(0, barre + 1))), tape.substr(barre + 1)};
}

void Chemin::setRacine(const std::string& racine) {
  if (racine != racine_) noms_.clear();
  racine_ = racine;
}

std::vector<std::string> nomsDuListing(const std::string& listing, bool categoriesSeulement) {
  std::vector<std::string> noms;
  std::size_t p = listing.find(" : [");
  if (p == std::string::npos) return noms;
  // Moves from the separator to the bracket: in "cours : [+ | td]    [a | notes]    ", p goes from
  // 5 to 8, the first element ends at 15 and the next starts at 20.
  p += 3;
  while (p < listing.size() && listing[p] == '[') {
    const std::size_t barre = listing.find(" | ", p);
    const std::size_t fin = listing.find(kFinElement, p);
    // A separator beyond the end mark belongs to a later element, so reading stops at the
    // malformed one.
    if (barre == std::string::npos || fin == std::string::npos || barre > fin) break;
    const std::string marque = listing.substr(p + 1, barre - p - 1);
    if (!categoriesSeulement || marque == "+") {
      noms.push_back(listing.substr(barre + 3, fin - barre - 3));
    }
    p = fin + kFinElement.size();
  }
  return noms;
}
