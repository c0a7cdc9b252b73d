/*
 * Turns the wiki server's text replies into values: a listing, a table of rights, or the passages
 * between two delimiters. All three walk the reply with views and copy only what they keep. They
 * differ on text that does not fit: `lireListe` refuses the whole reply, `lireDroits` skips the
 * line, and `entre` stops and returns what it has.
 */
#include "web/reponses.h"

namespace reponses {

namespace {

constexpr std::string_view kDebutListe = " : ";
constexpr std::string_view kVide = "vide";
constexpr std::string_view kFinElement = "]    ";
constexpr std::string_view kSeparateurMarque = " | ";

// The server marks each element with one visible character ('+', 'a', 'b', 'L'): a
// control character or a space there is not a listing of this server's.
bool estMarque(char c) { return c > ' ' && c < 0x7F; }

std::string_view apresDebut(std::string_view reponse) {
  const std::size_t debut = reponse.find(kDebutListe);
  if (debut == std::string_view::npos) return {};
  return reponse.substr(debut + kDebutListe.size());
}

}  // namespace

// "x : [+ | cours]    [a | notes]    " gives two elements, marked '+' and 'a'. "vide", or nothing
// at all after the " : ", is an empty list, which callers can tell from the nullopt of a reply
// that is no listing.
std::optional<std::vector<Element>> lireListe(std::string_view reponse) {
  if (reponse.starts_with("f#") || reponse.find(kDebutListe) == std::string_view::npos) {
    return std::nullopt;
  }
  std::string_view reste = apresDebut(reponse);
  std::vector<Element> elements;
  if (reste == kVide) return elements;
  while (reste.starts_with('[')) {
    const std::size_t separateur = reste.find(kSeparateurMarque);
    // A separator at 2 leaves exactly one character after the bracket, and proves that `reste[1]`
    // exists before it is read.
    if (separateur != 2 || !estMarque(reste[1])) return std::nullopt;
    Element element;
    element.marque = reste[1];
    reste.remove_prefix(separateur + kSeparateurMarque.size());
    // A name ends at the "]    " followed by the next element or by the end.
    std::size_t fin = reste.find(kFinElement);
    // In a name such as "a]    b", the first match is followed by 'b', not by '[' or the end, so
    // it belongs to the name and the search goes on.
    while (fin != std::string_view::npos && fin + kFinElement.size() < reste.size() &&
           reste[fin + kFinElement.size()] != '[') {
      fin = reste.find(kFinElement, fin + 1);
    }
    if (fin == std::string_view::npos) return std::nullopt;
    element.nom = std::string(reste.substr(0, fin));
    elements.push_back(std::move(element));
    reste.remove_prefix(fin + kFinElement.size());
  }
  // The loop leaves text behind only when the list did not open with a bracket.
  if (!reste.empty()) return std::nullopt;
  return elements;
}

std::vector<Droits> lireDroits(std::string_view reponse) {
  std::vector<Droits> lignes;
  bool entete = true;  // the first bracketed line names the columns
  while (!reponse.empty()) {
    const std::size_t finLigne = reponse.find('\n');
    std::string_view ligne = reponse.substr(0, finLigne);
    // The test for npos is needed: npos + 1 wraps to 0, and the last line would be read forever.
    reponse =
        finLigne == std::string_view::npos ? std::string_view() : reponse.substr(finLigne + 1);
    const std::size_t ouvre = ligne.find('[');
    if (ouvre == std::string_view::npos || !ligne.ends_with(']')) continue;
    if (entete) {
      entete = false;
      continue;
    }
    // Drops whatever precedes the opening bracket, and both brackets.
    ligne = ligne.substr(ouvre + 1, ligne.size() - ouvre - 2);
    std::vector<std::string_view> colonnes;
    for (std::size_t p; (p = ligne.find(kSeparateurMarque)) != std::string_view::npos;) {
      colonnes.push_back(ligne.substr(0, p));
      ligne.remove_prefix(p + kSeparateurMarque.size());
    }
    colonnes.push_back(ligne);
    // The least a line can hold is a mark, an owner, one column of name and the flags. The mark's
    // size is tested before its character is read.
    if (colonnes.size() < 3 + kNombreDroits || colonnes[0].size() != 1 ||
        !estMarque(colonnes[0][0])) {
      continue;
    }
    Droits droits;
    droits.marque = colonnes[0][0];
    droits.proprietaire = std::string(colonnes[1]);
    // A name holding " | " spans several columns: the flags are the last nine.
    const std::size_t finNom = colonnes.size() - kNombreDroits;
    // With the name "x | y" and nine flags there are 13 columns: `finNom` is 4, and columns 2 and
    // 3 are joined again with the separator that was cut out.
    for (std::size_t i = 2; i < finNom; ++i) {
      if (i > 2) droits.nom += kSeparateurMarque;
      droits.nom += colonnes[i];
    }
    for (std::size_t i = 0; i < kNombreDroits; ++i)
      droits.drapeaux[i] = colonnes[finNom + i] == "1";
    lignes.push_back(std::move(droits));
  }
  return lignes;
}

// The search resumes after each closing delimiter, so `ouvre` and `ferme` may be the same: with a
// quote for both, "'a' et 'b'" gives "a" and "b". An opening without its closing adds nothing.
std::vector<std::string> entre(std::string_view reponse, std::string_view ouvre,
                               std::string_view ferme) {
  std::vector<std::string> elements;
  for (std::size_t debut = reponse.find(ouvre); debut != std::string_view::npos;) {
    debut += ouvre.size();
    const std::size_t fin = reponse.find(ferme, debut);
    if (fin == std::string_view::npos) break;
    elements.emplace_back(reponse.substr(debut, fin - debut));
    debut = reponse.find(ouvre, fin + ferme.size());
  }
  return elements;
}

}  // namespace reponses
