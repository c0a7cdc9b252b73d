/*
 * Splits the body of a form upload into its named parts. The boundary comes first, taken by
 * frontiere from the content type; decoder then walks the body from one boundary to the next,
 * reading each part's header lines and cutting out its content, and trouver searches the result by
 * name. Parsing is all or nothing: a malformed or truncated body gives nullopt, not the parts read
 * so far.
 */
#include "web/multipart.h"

#include <algorithm>

namespace multipart {

namespace {

constexpr std::size_t kLigneEnteteMax = 1000;
constexpr std::size_t kFrontiereMax = 70;

char minuscule(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The size test comes first because std::equal reads as many bytes of the text as the prefix has.
bool commencePar(std::string_view texte, std::string_view prefixe) {
  return texte.size() >= prefixe.size() &&
         std::equal(prefixe.begin(), prefixe.end(), texte.begin(),
                    [](char a, char b) { return minuscule(a) == minuscule(b); });
}

std::string_view sansEspaces(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}

// The value of parameter `cle` in "a; cle=valeur; b=\"x\"" (quotes taken off, "\"
// escapes kept as the byte after it), or nullopt.
std::optional<std::string> parametre(std::string_view entete, std::string_view cle) {
  std::size_t i = 0;
  while (i < entete.size()) {
    // Whatever precedes the first ";" is skipped, so the leading value is not taken for a
    // parameter. A ";" between quotes does not separate, since the quoted branch has already moved
    // past it: name="a;b" gives a;b.
    const std::size_t pointVirgule = entete.find(';', i);
    if (pointVirgule == std::string_view::npos) return std::nullopt;
    i = pointVirgule + 1;
    while (i < entete.size() && (entete[i] == ' ' || entete[i] == '\t')) ++i;
    const std::size_t egal = entete.find('=', i);
    if (egal == std::string_view::npos) return std::nullopt;
    const std::string_view nom = sansEspaces(entete.substr(i, egal - i));
    i = egal + 1;
    std::string valeur;
    if (i < entete.size() && entete[i] == '"') {
      ++i;
      bool ferme = false;
      while (i < entete.size()) {
        const char c = entete[i++];
        if (c == '\\' && i < entete.size()) {
          valeur += entete[i++];
        } else if (c == '"') {
          ferme = true;
          break;
        } else {
          valeur += c;
        }
      }
      if (!ferme) return std::nullopt;
    } else {
      const std::size_t fin = std::min(entete.find(';', i), entete.size());
      valeur = std::string(sansEspaces(entete.substr(i, fin - i)));
      i = fin;
    }
    // Equal sizes turn the prefix test into a whole-name comparison that ignores case.
    if (nom.size() == cle.size() && commencePar(nom, cle)) return valeur;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> frontiere(std::string_view typeContenu) {
  if (!commencePar(sansEspaces(typeContenu), "multipart/form-data")) return std::nullopt;
  std::optional<std::string> f = parametre(typeContenu, "boundary");
  if (!f || f->empty() || f->size() > kFrontiereMax) return std::nullopt;
  // Only printable ASCII passes, so a boundary cannot hold the CR or LF that decoder relies on to
  // find line ends.
  for (const char c : *f) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) {
      return std::nullopt;
    }
  }
  return f;
}

std::optional<std::vector<Partie>> decoder(std::string_view corps, std::string_view frontiere,
                                           std::size_t partiesMax) {
  if (frontiere.empty()) return std::nullopt;
  const std::string debut = "--" + std::string(frontiere);
  const std::string separateur = "\r\n" + debut;
  // The preamble, then the first boundary.
  std::size_t i = corps.starts_with(debut) ? 0 : corps.find(separateur);
  if (i == std::string_view::npos) return std::nullopt;
  // At the very start of the body no line break precedes the boundary: for boundary X, 3 bytes are
  // skipped there and 5 elsewhere.
  i += corps.starts_with(debut) && i == 0 ? debut.size() : separateur.size();
  std::vector<Partie> parties;
  for (;;) {
    if (corps.substr(i).starts_with("--")) return parties;  // the final boundary
    // The rest of the boundary's line.
    const std::size_t finLigne = corps.find("\r\n", i);
    if (finLigne == std::string_view::npos) return std::nullopt;
    i = finLigne + 2;
    // Tested only once another part begins, so exactly partiesMax parts followed by the final
    // boundary are accepted.
    if (parties.size() == partiesMax) return std::nullopt;
    Partie partie;
    bool disposition = false;
    for (;;) {
      const std::size_t fin = corps.find("\r\n", i);
      if (fin == std::string_view::npos || fin - i > kLigneEnteteMax) return std::nullopt;
      const std::string_view ligne = corps.substr(i, fin - i);
      i = fin + 2;
      if (ligne.empty()) break;
      if (commencePar(ligne, "content-disposition:")) {
        // 20 is the length of "content-disposition:".
        const std::string_view valeur = ligne.substr(20);
        if (!commencePar(sansEspaces(valeur), "form-data")) return std::nullopt;
        std::optional<std::string> nom = parametre(valeur, "name");
        if (!nom) return std::nullopt;
        partie.nom = std::move(*nom);
        // Stays nullopt for a plain field; an empty file name still counts as present.
        partie.fichier = parametre(valeur, "filename");
        disposition = true;
      }
    }
    if (!disposition) return std::nullopt;
    // The line break before the boundary belongs to the separator, so the content excludes it but
    // keeps any of its own.
    const std::size_t fin = corps.find(separateur, i);
    if (fin == std::string_view::npos) return std::nullopt;
    partie.contenu = corps.substr(i, fin - i);
    parties.push_back(std::move(partie));
    i = fin + separateur.size();
  }
}

// The first match wins, case included. The pointer refers into the vector and lasts only while its
// elements stay in place.
const Partie* trouver(const std::vector<Partie>& parties, std::string_view nom) {
  for (const Partie& p : parties) {
    if (p.nom == nom) return &p;
  }
  return nullptr;
}

}  // namespace multipart
