/*
 * Renders the groups page: the group of all users as the enclosing section, the other groups as a
 * list inside it. groupes() first works out where the user stands from the list and from his own
 * group, and these few flags then decide each heading, button and form. Only the user's own group
 * is opened up, by detailsGroupe(), which assembles the rows of membre() and the small forms of
 * bouton(); the others show their name and perhaps a request to join.
 */
#include <algorithm>
#include <string>

#include "web/formulaire.h"
#include "web/pages.h"
#include "web/vues/communs.h"
#include "web/vues/vues.h"

namespace vues {

using listesgroupes::Groupe;
using listesgroupes::Membre;
using pages::champCache;
using pages::debutFormulaire;

namespace {

// The return address given to debutFormulaire by every form built here.
constexpr std::string_view kIci = "/groupes";

// One button that runs a group command on a name (accept, expel, join): a POST form of
// its own, named for screen readers with the name it acts on.
Html bouton(const SessionWeb& s, std::string_view commande, Fragment classe, const std::string& nom,
            std::string_view texte, bool danger = false) {
  Html h;
  // The address is the action prefix followed by `commande`, which must therefore be spelled as
  // the server's command is. The name acted on travels in the hidden field "nom".
  h << debutFormulaire(s, std::string(kPrefixeAction) + std::string(commande), classe, kIci)
    << champCache("nom", nom) << "<button type=\"submit\""_html
    << (danger ? " class=\"danger\""_html : ""_html) << " aria-label=\""_html << texte << " "_html
    << nom << "\">"_html << texte << "</button></form>"_html;
  return h;
}

// `boutons` goes into the row as it is; an empty Html gives a row without buttons, as for the
// owner. The connection state is written in words as well as in the class, so it does not depend
// on the styling alone.
Html membre(const Membre& m, const Html& boutons) {
  Html h;
  h << "<li class=\"membre"_html << (m.connecte ? " en-ligne"_html : ""_html)
    << "\"><span class=\"nom\">"_html << m.nom << "</span> <span class=\"etat\">"_html
    << (m.connecte ? "en ligne"_html : "hors ligne"_html) << "</span>"_html << boutons
    << "</li>"_html;
  return h;
}

// The user's own group: its owner, its members and the requests to join it, with the
// owner's buttons; the group of all users is nobody's to expel from, leave or rename.
Html detailsGroupe(const SessionWeb& s, const Groupe& g, bool racine) {
  // Ownership is a comparison of names. The first test also guards the access to the owner, since
  // a group may have none.
  const bool proprietaire = g.proprietaire && g.proprietaire->nom == s.utilisateur();
  // Two levels: `proprietaire` is enough to accept a request, even in the group of all users,
  // while `gere` is needed to expel, rename or delete.
  const bool gere = proprietaire && !racine;
  Html h;
  h << "<div id=\"mon-groupe\" class=\"details-groupe\"><h4>Propriétaire</h4>"_html;
  if (g.proprietaire) {
    h << "<ul class=\"proprietaire\">"_html << membre(*g.proprietaire, Html()) << "</ul>"_html;
  } else {
    h << "<p class=\"sans-proprietaire\">Ce groupe n'a pas de propriétaire.</p>"_html;
  }
  h << "<h4>Membres</h4>"_html;
  if (g.membres.empty()) {
    h << "<p class=\"aucun-membre\">Aucun autre membre pour l'instant.</p>"_html;
  } else {
    h << "<ul class=\"membres\">"_html;
    for (const Membre& m : g.membres) {
      h << membre(
          m, gere ? bouton(s, "uQuitGrp", "class=\"form-uquitgrp\""_html, m.nom, "Exclure", true)
                  : Html());
    }
    h << "</ul>"_html;
  }
  // The requests are listed whoever looks at the group; only the Accept button is kept for the
  // owner.
  if (!g.enAttente.empty()) {
    h << "<h4>Demandes pour rejoindre</h4><ul class=\"demandes\">"_html;
    for (const std::string& nom : g.enAttente) {
      h << "<li class=\"demande\"><span class=\"nom\">"_html << nom << "</span>"_html;
      if (proprietaire) h << bouton(s, "accepter", "class=\"form-accepter\""_html, nom, "Accepter");
      h << "</li>"_html;
    }
    h << "</ul>"_html;
  }
  // The owner of an ordinary group gets the rename and delete forms, any other member of one gets
  // the button to leave. In the group of all users both conditions fail, for its owner too, and
  // nothing is added. The new name is prefilled from the entry the session holds for mdGrp.
  if (gere) {
    h << "<div class=\"outils-groupe\">"_html
      << debutFormulaire(s, "/action/mdGrp", "id=\"form-mdgrp\""_html, kIci)
      << champCache("nom", g.nom)
      << "<label>Nouveau nom du groupe <input id=\"mdgrp-nouveau\" name=\"nouveau\" required "
         "value=\""_html
      << s.saisie("mdGrp", "nouveau")
      << "\"></label><button type=\"submit\">Renommer le "
         "groupe</button></form>"_html
      << debutFormulaire(s, "/action/rmGrp", "id=\"form-rmgrp\""_html, kIci)
      << champCache("nom", g.nom)
      << "<button type=\"submit\" class=\"danger\">Supprimer le groupe</button></form></div>"_html;
  } else if (!proprietaire && !racine) {
    h << debutFormulaire(s, "/action/quitGrp", "id=\"form-quitgrp\""_html, kIci)
      << "<button type=\"submit\">Quitter le groupe</button></form>"_html;
  }
  h << "</div>"_html;
  return h;
}

// `balise` and `fin` must be the two halves of one heading: the caller passes h2 for the group of
// all users and h3 for those below it. The mark of the user's own group goes inside the heading.
Html titre(Fragment balise, Fragment fin, const std::string& nom, bool mien) {
  Html h;
  h << balise << "<span class=\"nom-groupe\">"_html << nom << "</span>"_html;
  if (mien) h << " <span class=\"marque-mien\">Votre groupe</span>"_html;
  h << fin;
  return h;
}

}  // namespace

// `mien` may be null, when no group of the user is known: all the flags are then false, and the
// forms to join and to create are still shown. With a list of A and B, a `mien` named B is one of
// the list, and one named Z is taken for the group of all users.
Html groupes(const SessionWeb& s, const std::vector<std::string>& liste, const Groupe* mien) {
  // The user's group is one of the list, or else the group of all users, whose name only
  // its own members' listing gives.
  const bool dansUnGroupe =
      mien != nullptr && std::find(liste.begin(), liste.end(), mien->nom) != liste.end();
  const bool dansLaRacine = mien != nullptr && !dansUnGroupe;
  // Owning the group of all users counts as well, and hides the same forms as owning a listed one.
  const bool possede =
      mien != nullptr && mien->proprietaire && mien->proprietaire->nom == s.utilisateur();
  Html h;
  h << "<h1>Groupes</h1><section id=\"groupe-racine\" class=\"groupe racine"_html
    << (dansLaRacine ? " mien"_html : ""_html) << "\">"_html;
  if (dansLaRacine) {
    h << titre("<h2>"_html, "</h2>"_html, mien->nom, true);
  } else {
    h << "<h2>Tous les utilisateurs</h2>"_html;
  }
  h << "<p class=\"explication\">Tout utilisateur du wiki en fait partie, directement ou par "
       "l'un de ses groupes ci-dessous ; on n'est que dans un groupe à la fois.</p>"_html;
  if (dansLaRacine) {
    // Everybody is listed there: folded, so that the groups below stay in sight.
    const std::size_t nombre = mien->membres.size() + (mien->proprietaire ? 1 : 0);
    h << "<details id=\"membres-racine\"><summary>"_html;
    // The owner is held apart from `membres`, hence the one added above: four members and an owner
    // read "Ses 5 membres". Only a count of one needs the singular wording.
    if (nombre == 1) {
      h << "Son seul membre"_html;
    } else {
      h << "Ses "_html << std::to_string(nombre) << " membres"_html;
    }
    h << "</summary>"_html << detailsGroupe(s, *mien, true) << "</details>"_html;
  }
  h << "<h3 class=\"titre-sous-groupes\">Ses groupes</h3>"_html;
  if (liste.empty()) {
    h << "<p id=\"aucun-groupe\">Aucun groupe n'a encore été créé.</p>"_html;
  } else {
    h << "<ul id=\"groupes\" class=\"sous-groupes\">"_html;
    for (const std::string& nom : liste) {
      // `dansUnGroupe` is tested first because it implies that `mien` is not null, which the
      // comparison needs.
      const bool estMien = dansUnGroupe && nom == mien->nom;
      h << "<li class=\"groupe"_html << (estMien ? " mien"_html : ""_html)
        << "\" data-groupe=\""_html << nom << "\">"_html
        << titre("<h3>"_html, "</h3>"_html, nom, estMien);
      if (estMien) {
        h << detailsGroupe(s, *mien, false);
      } else if (!possede) {
        // An owner stays in his group: the server would refuse him.
        h << bouton(s, "rjGrp", "class=\"form-rjgrp\""_html, nom, "Demander à rejoindre");
      }
      h << "</li>"_html;
    }
    h << "</ul>"_html;
  }
  h << "</section>"_html;
  // An owner gets no creation form, for the same reason that he gets no button to join: a user is
  // in one group at a time, and he stays in his own.
  if (!possede) {
    h << "<section id=\"nouveau-groupe\"><h2>Créer un groupe</h2>"_html
      << debutFormulaire(s, "/action/mkGrp", "id=\"form-mkgrp\""_html, kIci)
      << "<label>Nom du groupe <input id=\"mkgrp-nom\" name=\"nom\" required value=\""_html
      << s.saisie("mkGrp", "nom")
      << "\"></label><button type=\"submit\">Créer le groupe</button></form>"
         "<p class=\"explication\">Vous en serez le propriétaire : vous accepterez ceux qui "
         "demandent à le rejoindre.</p></section>"_html;
  }
  return h;
}

}  // namespace vues
