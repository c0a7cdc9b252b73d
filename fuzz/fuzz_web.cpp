// The web front end's parsers of what a browser sends (forms, cookies, node paths in
// addresses, return addresses) and its escaping, on any bytes: a decoded path never names
// ".." nor holds a separator and encodes back to itself, a decoded form re-encodes to the
// same fields, escaped text holds no markup character, and the readers of the server's
// listings never fail. The article renderer has its own target, fuzz_markdown.cpp, the
// readers of the groups' listings fuzz_listes_groupes.cpp.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "web/formulaire.h"
#include "web/html.h"
#include "web/reponses.h"

namespace {

void verifier(bool condition, const char* quoi) {
  if (!condition) {
    __builtin_trap();
  }
  (void)quoi;
}

void chemins(std::string_view entree) {
  const auto noms = decoderChemin(entree);
  if (!noms) return;
  verifier(!noms->empty(), "un chemin décodé a au moins un nom");
  for (const std::string& nom : *noms) {
    verifier(!nom.empty() && nom != "." && nom != "..", "ni vide, ni . ni ..");
    verifier(nom.find('/') == std::string::npos && estChampSur(nom), "ni / ni séparateur");
  }
  const std::string adresse = adresseNoeud("", *noms);
  verifier(decoderChemin(adresse) == noms, "l'adresse d'un chemin redonne ce chemin");
}

void formulaires(std::string_view entree) {
  const auto champs = decoderFormulaire(entree);
  if (!champs) return;
  std::string corps;
  for (const auto& [nom, valeur] : *champs) {
    if (!corps.empty()) corps += '&';
    corps += encoderPourcent(nom) + "=" + encoderPourcent(valeur);
  }
  const auto encore = decoderFormulaire(corps);
  // Empty names are dropped by nobody: the map keeps them, and so does the round trip.
  verifier(encore && *encore == *champs, "un formulaire réencodé redonne ses champs");
}

void cookies(std::string_view entree) {
  const auto valeur = valeurCookie(entree, "wikiweb_session");
  if (!valeur) return;
  verifier(valeur->find(';') == std::string::npos, "une valeur s'arrête au ;");
  verifier(valeur->empty() || (valeur->front() != ' ' && valeur->back() != ' '),
           "sans espaces autour");
}

void echappement(std::string_view entree) {
  const std::string sortie = Html::texte(entree).str();
  verifier(sortie.find_first_of("<>\"'") == std::string::npos, "rien qui ouvre une balise");
  if (estAdresseLocale(entree)) {
    verifier(entree.size() >= 1 && entree[0] == '/' &&
                 (entree.size() < 2 || (entree[1] != '/' && entree[1] != '\\')),
             "un retour reste sur le site");
    for (char c : entree)
      verifier(c > ' ' && c < 0x7f, "un retour n'a que des caractères visibles");
  }
}

void listes(std::string_view entree) {
  if (const auto elements = reponses::lireListe(entree)) {
    for (const auto& e : *elements) verifier(e.marque != 0, "chaque élément a sa marque");
  }
  for (const auto& d : reponses::lireDroits(entree))
    verifier(d.marque != 0, "chaque ligne a sa marque");
  (void)reponses::entre(entree, "[ ", " ]");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
  const std::string_view entree(reinterpret_cast<const char*>(donnees), taille);
  chemins(entree);
  formulaires(entree);
  cookies(entree);
  echappement(entree);
  listes(entree);
  return 0;
}
