/*
 * Renders the table of rights of a category's elements, one row each, with a checkbox for every
 * pair of "who" and action and a button that applies the row. Each row has its own form, which
 * sits in the last cell; the checkboxes lie outside it and are tied to it by their `form`
 * attribute. The columns are not in the order of the flags, so each action carries the rank that
 * leads back to its flag.
 */
#include <array>
#include <string_view>

#include "web/formulaire.h"
#include "web/pages.h"
#include "web/vues/communs.h"
#include "web/vues/vues.h"

namespace vues {

using communs::lienNoeud;
using pages::champCache;
using pages::debutFormulaire;

namespace {

// Who the flags are for, by three (the order of the flags' names), and what each of the
// three allows, in the order the table shows them: read, write, remove.
constexpr std::array<std::string_view, 3> kQui = {"Propriétaire", "Groupe", "Autres"};
struct Action {
  std::string_view mot;
  std::size_t rang;  // among the three flags of one "qui" (e, l, s)
};
// The order of the entries is the order of the columns, while `rang` is the place of the flag:
// "lire" is shown first but is flag 1, "écrire" second but flag 0. Reordering the entries only
// moves columns; changing a `rang` changes which right a box stands for.
constexpr std::array<Action, 3> kActions = {{{"lire", 1}, {"écrire", 0}, {"supprimer", 2}}};

}  // namespace

Html droits(const SessionWeb& s, const Noms& noms, const std::vector<reponses::Droits>& lignes) {
  // The whole path, last name included: `noms` is the category that holds the rows' elements, and
  // `ligne.nom` completes it in each form.
  const std::string chemin = pages::cheminProtocole(noms, noms.size());
  const std::string ici = adresseNoeud(kPrefixeDroits, noms);
  Html h;
  h << pages::filAriane(noms) << "<h1>Droits des éléments</h1>"_html;
  h << "<p class=\"legende\">Qui peut lire, écrire ou supprimer chaque élément : son "
       "propriétaire, le groupe du propriétaire, et les autres.</p>"
       "<div class=\"defilant\" id=\"droits-defilant\"><table id=\"droits\"><thead><tr>"
       "<th scope=\"col\" rowspan=\"2\">Élément</th>"
       "<th scope=\"col\" rowspan=\"2\">Appartient à</th>"_html;
  for (auto qui : kQui) {
    h << "<th scope=\"colgroup\" colspan=\"3\" class=\"droits-qui\">"_html << qui << "</th>"_html;
  }
  // The empty cell spans both header rows, above the column of buttons.
  h << "<td rowspan=\"2\"></td></tr><tr>"_html;
  for (std::size_t q = 0; q < kQui.size(); ++q) {
    for (const Action& a : kActions) {
      h << "<th scope=\"col\" class=\"droits-action\">"_html << a.mot << "</th>"_html;
    }
  }
  h << "</tr></thead><tbody>"_html;
  for (const auto& ligne : lignes) {
    const bool categorie = ligne.marque == '+';
    // The row's index, taken from its address in the vector, keeps the ids distinct: the third row
    // gives "droits-2". `ligne` must stay a reference, as the address of a copy would not lie in
    // the vector.
    const std::string formulaire = "droits-" + std::to_string(&ligne - lignes.data());
    h << "<tr class=\"droit\"><th scope=\"row\">"_html << (categorie ? "+ " : "") << ligne.nom
      << "</th><td>"_html << ligne.proprietaire << "</td>"_html;
    for (std::size_t q = 0; q < kQui.size(); ++q) {
      for (const Action& a : kActions) {
        // For the group (q = 1) and "lire" (rang 1), i = 1 * 3 + 1 = 4; the indexes run from 0 to
        // 8, and both the field names and the flags are read with them.
        const std::size_t i = q * kActions.size() + a.rang;
        // A browser sends only the checked boxes, so a right taken away reaches the server as a
        // missing field.
        h << "<td><input type=\"checkbox\" form=\""_html << formulaire << "\" name=\""_html
          << reponses::kNomsDroits[i] << "\" value=\"1\" aria-label=\""_html << kQui[q] << " : "
          << a.mot << " ("_html << ligne.nom << ")\""_html
          << (ligne.drapeaux[i] ? " checked"_html : ""_html) << "></td>"_html;
      }
    }
    Html attributs;
    attributs << "class=\"form-droits\" id=\""_html << formulaire << "\""_html;
    // Categories and articles have separate commands; the mark '+' of the row chooses between
    // them.
    h << "<td>"_html
      << debutFormulaire(s, categorie ? "/action/mdCatD" : "/action/mdArtD", attributs, ici)
      << champCache("chemin", chemin) << champCache("nom", ligne.nom)
      << "<button type=\"submit\">Appliquer</button></form></td></tr>"_html;
  }
  h << "</tbody></table></div>"_html;
  return h;
}

}  // namespace vues
