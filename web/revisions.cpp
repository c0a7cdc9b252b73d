#include "web/revisions.h"

namespace revisions {

namespace {

constexpr std::string_view kBarre = " | ";
constexpr std::string_view kOuvre = "«";
constexpr std::string_view kFerme = "»";

// The lines of a text, without their line feeds; a last line without one counts too.
std::vector<std::string_view> lignes(std::string_view texte) {
  std::vector<std::string_view> sortie;
  while (!texte.empty()) {
    const std::size_t fin = texte.find('\n');
    sortie.push_back(texte.substr(0, fin));
    if (fin == std::string_view::npos) break;
    texte.remove_prefix(fin + 1);
  }
  return sortie;
}

// The line cut at its first `combien - 1` " | ": the last piece keeps any further bar (an
// author or an extract may hold one). Empty when there are fewer.
std::vector<std::string> couper(std::string_view ligne, std::size_t combien) {
  std::vector<std::string> pieces;
  while (pieces.size() + 1 < combien) {
    const std::size_t barre = ligne.find(kBarre);
    if (barre == std::string_view::npos) return {};
    pieces.emplace_back(ligne.substr(0, barre));
    ligne.remove_prefix(barre + kBarre.size());
  }
  pieces.emplace_back(ligne);
  return pieces;
}

}  // namespace

bool estNumero(std::string_view texte) {
  if (texte.empty() || texte.size() > 9) return false;
  for (char c : texte) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::vector<Revision> lireHistorique(std::string_view texte) {
  std::vector<Revision> sortie;
  for (std::string_view ligne : lignes(texte)) {
    // The author's name holds no " | ", the size is last: cut from both ends.
    const std::size_t derniere = ligne.rfind(kBarre);
    if (derniere == std::string_view::npos) continue;
    auto pieces = couper(ligne.substr(0, derniere), 3);
    if (pieces.size() != 3 || !estNumero(pieces[0])) continue;
    sortie.push_back({std::move(pieces[0]), std::move(pieces[1]), std::move(pieces[2]),
                      std::string(ligne.substr(derniere + kBarre.size()))});
  }
  return sortie;
}

std::vector<Modification> lireModifications(std::string_view texte) {
  std::vector<Modification> sortie;
  for (std::string_view ligne : lignes(texte)) {
    // A name holding " | " makes a line ambiguous: the path is taken after the last bar.
    const std::size_t derniere = ligne.rfind(kBarre);
    if (derniere == std::string_view::npos) continue;
    auto pieces = couper(ligne.substr(0, derniere), 3);
    if (pieces.size() != 3) continue;
    sortie.push_back({std::move(pieces[0]), std::move(pieces[1]), std::move(pieces[2]),
                      std::string(ligne.substr(derniere + kBarre.size()))});
  }
  return sortie;
}

std::vector<LigneDiff> lireDiff(std::string_view texte) {
  std::vector<LigneDiff> sortie;
  for (std::string_view ligne : lignes(texte)) {
    LigneDiff l;
    if (ligne.starts_with("@@")) {
      l.genre = LigneDiff::Genre::kEntete;
    } else if (ligne.starts_with("+")) {
      l.genre = LigneDiff::Genre::kAjout;
    } else if (ligne.starts_with("-")) {
      l.genre = LigneDiff::Genre::kRetrait;
    }
    l.texte = std::string(ligne);
    sortie.push_back(std::move(l));
  }
  return sortie;
}

std::vector<Trouve> lireResultats(std::string_view texte) {
  std::vector<Trouve> sortie;
  for (std::string_view ligne : lignes(texte)) {
    // Node names hold no " | "; the extract, taken from the text, may.
    auto pieces = couper(ligne, 2);
    if (pieces.size() != 2 || pieces[0].empty()) continue;
    sortie.push_back({std::move(pieces[0]), std::move(pieces[1])});
  }
  return sortie;
}

Html surligner(std::string_view extrait) {
  Html h;
  while (!extrait.empty()) {
    const std::size_t ouvre = extrait.find(kOuvre);
    const std::size_t ferme = ouvre == std::string_view::npos
                                  ? std::string_view::npos
                                  : extrait.find(kFerme, ouvre + kOuvre.size());
    if (ferme == std::string_view::npos) {
      h << extrait;
      break;
    }
    h << extrait.substr(0, ouvre) << "<mark>"_html
      << extrait.substr(ouvre + kOuvre.size(), ferme - ouvre - kOuvre.size()) << "</mark>"_html;
    extrait.remove_prefix(ferme + kFerme.size());
  }
  return h;
}

}  // namespace revisions
