/*
 * Builds the pages that ask once more before a category or a group is removed. Each states what
 * will be lost, then offers a form that sends the target's name with `confirmer` set to `oui`, or
 * a cancel link to `retour`. Nothing is removed here: the functions only return HTML.
 */
#include "web/formulaire.h"
#include "web/pages.h"
#include "web/vues/communs.h"
#include "web/vues/vues.h"

namespace vues {

using communs::lienNoeud;
using pages::champCache;
using pages::debutFormulaire;

Html confirmationSuppression(const SessionWeb& s, const std::string& chemin, const std::string& nom,
                             const std::string& retour,
                             const std::vector<reponses::Element>& elements) {
  Html h;
  // The count picks the wording: 1 gives "1 élément, supprimé avec elle", 3 gives "3 éléments,
  // supprimés avec elle".
  h << "<h1>Supprimer la catégorie "_html << nom
    << " ?</h1><p class=\"avis erreur\">Elle contient "_html << std::to_string(elements.size())
    << (elements.size() == 1 ? " élément, supprimé avec elle :"_html
                             : " éléments, supprimés avec elle :"_html)
    << "</p><ul id=\"suppression-elements\">"_html;
  for (const auto& e : elements) h << "<li>"_html << e.nom << "</li>"_html;
  // `debutFormulaire` opens the form that the literal after the button closes, so the hidden
  // fields must stay between the two to be sent.
  h << "</ul><p id=\"suppression-corbeille\">La catégorie et son contenu vont dans la "
       "corbeille, d'où ils peuvent être rétablis.</p>"_html
    << debutFormulaire(s, "/action/rmCat", "id=\"form-rmcat-confirmer\""_html, retour)
    << champCache("chemin", chemin) << champCache("nom", nom) << champCache("confirmer", "oui")
    << "<button type=\"submit\" class=\"danger\">Supprimer la catégorie et son contenu</button>"
       "</form><p><a id=\"lien-annuler\" href=\""_html
    << retour << "\">Annuler</a></p>"_html;
  return h;
}

Html confirmationSuppressionGroupe(const SessionWeb& s, const std::string& nom,
                                   const std::string& retour) {
  Html h;
  // Unlike a category, a group is sent by `nom` alone, with no `chemin`.
  h << "<h1>Supprimer le groupe "_html << nom
    << " ?</h1><p class=\"avis erreur\" id=\"suppression-groupe\">Ses membres et les demandes "
       "en attente en sortent, et un groupe supprimé ne peut pas être rétabli.</p>"_html
    << debutFormulaire(s, "/action/rmGrp", "id=\"form-rmgrp-confirmer\""_html, retour)
    << champCache("nom", nom) << champCache("confirmer", "oui")
    << "<button type=\"submit\" class=\"danger\">Supprimer le groupe</button>"
       "</form><p><a id=\"lien-annuler\" href=\""_html
    << retour << "\">Annuler</a></p>"_html;
  return h;
}

}  // namespace vues
