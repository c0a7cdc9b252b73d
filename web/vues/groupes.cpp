#include "web/formulaire.h"
#include "web/pages.h"
#include "web/vues/communs.h"
#include "web/vues/vues.h"

namespace vues {

using communs::lienNoeud;
using pages::champCache;
using pages::debutFormulaire;

Html groupes(const SessionWeb& s, const std::vector<std::string>& liste, const std::string& mien) {
  constexpr std::string_view kIci = "/groupes";
  auto formulaire = [&](std::string_view action, Fragment id, std::string_view legende,
                        bool deuxNoms, std::string_view bouton) {
    Html f;
    const std::string_view commande = action.substr(kPrefixeAction.size());
    f << debutFormulaire(s, action, id, kIci) << "<label>"_html << legende
      << " <input name=\"nom\" required value=\""_html << s.saisie(commande, "nom")
      << "\"></label>"_html;
    if (deuxNoms) {
      f << "<label>Nouveau nom <input name=\"nouveau\" required value=\""_html
        << s.saisie(commande, "nouveau") << "\"></label>"_html;
    }
    f << "<button type=\"submit\">"_html << bouton << "</button></form>"_html;
    return f;
  };
  Html h;
  h << "<h1>Groupes</h1><ul id=\"groupes\">"_html;
  for (const auto& g : liste) h << "<li>"_html << g << "</li>"_html;
  h << "</ul><h2>Mon groupe</h2><pre id=\"mon-groupe\">"_html << mien << "</pre>"_html
    << "<section class=\"outils\">"_html
    << formulaire("/action/mkGrp", "id=\"form-mkgrp\""_html, "Créer le groupe", false, "Créer")
    << formulaire("/action/rjGrp", "id=\"form-rjgrp\""_html, "Demander à entrer dans", false,
                  "Demander")
    << formulaire("/action/accepter", "id=\"form-accepter\""_html, "Accepter", false, "Accepter")
    << formulaire("/action/uQuitGrp", "id=\"form-uquitgrp\""_html, "Exclure", false, "Exclure")
    << formulaire("/action/mdGrp", "id=\"form-mdgrp\""_html, "Renommer le groupe", true, "Renommer")
    << formulaire("/action/rmGrp", "id=\"form-rmgrp\""_html, "Supprimer le groupe", false,
                  "Supprimer")
    << debutFormulaire(s, "/action/quitGrp", "id=\"form-quitgrp\""_html, kIci)
    << "<button type=\"submit\">Quitter mon groupe</button></form></section>"_html;
  return h;
}

}  // namespace vues
