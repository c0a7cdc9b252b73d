/*
 * Builds the HTML that pages share, by appending pieces to an Html and returning it. A page's
 * content goes through `cadre`, which sets the header before it and, for a signed-in user, the
 * live messages after it. What is shown depends on the session, which may be null: signed in,
 * guest reading through the configured account, or neither. Outcomes of commands wait in the
 * session, put there by `avisDuServeur`, until the next `cadre` takes them, so they must be added
 * before the page is framed.
 */
#include "web/pages.h"

#include "protocol/phrases.h"
#include "web/formulaire.h"
#include "web/suivis.h"

namespace pages {

namespace {

// Room for what a page holds around its content (head, header, live messages), so that it
// is built in one allocation.
constexpr std::size_t kCadreTaille = 4096;
// The longest page address a sign-in link carries back (the sign-in takes no longer one).
constexpr std::size_t kRetourConnexionMax = 2000;

// The category a search from this page starts in: the node of a /wiki/ page (its category
// when the session knows it for an article), otherwise the root.
std::string categorieCourante(const SessionWeb& session, std::string_view ici) {
  // Without a '?', find gives npos and substr keeps the whole address.
  ici = ici.substr(0, ici.find('?'));
  if (!ici.starts_with(kPrefixeWiki)) return session.racine();
  auto noms = decoderChemin(ici.substr(kPrefixeWiki.size()));
  if (!noms || noms->empty()) return session.racine();
  // With "/wiki/racine/cours/notes", the search starts in "racine/cours" if the session knows
  // notes for an article, and in "racine/cours/notes" if it is a category or of unknown kind. A
  // single name is never removed, so the path cannot become empty.
  if (noms->size() >= 2 &&
      session.genreConnu(cheminProtocole(*noms, noms->size())) == SessionWeb::Genre::kArticle) {
    noms->pop_back();
  }
  return cheminProtocole(*noms, noms->size());
}

// Each of the three blocks below tests the session again, since they group readers differently:
// the search form serves both signed-in users and guests, while the menu and the account corner
// tell them apart. `ici` serves to choose the search's category and the guest's return address.
Html entete(const SessionWeb* session, std::string_view ici) {
  Html h;
  h << "<header id=\"entete\"><a class=\"logo\" href=\"/\">Wiki</a>"_html
    << "<nav id=\"menu\">"_html;
  if (session && session->identifiee()) {
    h << "<a href=\""_html << adresseNoeud(kPrefixeWiki, {session->racine()})
      << "\">Accueil</a>"_html
      << "<a href=\"/recherche\">Recherche</a><a href=\"/connectes\">Connectés</a>"
         "<a href=\"/groupes\">Groupes</a><a href=\"/messages\">Messages</a>"
         "<a href=\"/modifications\" id=\"lien-modifications\">Modifications</a>"
         "<a href=\"/suivis\" id=\"lien-suivis\">Mes suivis</a>"
         "<a href=\"/mot-de-passe\" id=\"lien-mot-de-passe\">Changer de mot de passe</a>"_html;
    if (session->administrateur())
      h << "<a href=\"/admin\" id=\"lien-admin\">Administration</a>"_html;
  } else if (session && session->invitee()) {
    // A visitor reading without an account: the readings only.
    h << "<a href=\""_html << adresseNoeud(kPrefixeWiki, {session->racine()})
      << "\">Accueil</a>"_html
      << "<a href=\"/recherche\">Recherche</a>"
         "<a href=\"/modifications\" id=\"lien-modifications\">Modifications</a>"_html;
  }
  h << "</nav>"_html;
  if (session && (session->identifiee() || session->invitee())) {
    h << "<form method=\"get\" action=\"/chercher\" id=\"form-chercher\" role=\"search\">"_html
      << champCache("chemin", categorieCourante(*session, ici))
      << "<input id=\"chercher-mots\" name=\"mots\" type=\"search\" required "
         "placeholder=\"Chercher…\" aria-label=\"Chercher dans les textes\">"
         "<button type=\"submit\">Chercher</button></form>"_html;
  }
  h << "<div id=\"compte\">"_html;
  // The sign-out form gets an empty return address, so it carries the token but no return field.
  if (session && session->identifiee()) {
    // Where the live messages are: beside the page on a wide screen, below it on a phone.
    h << "<a href=\"#direct\" id=\"lien-direct\">Messages <span id=\"lien-direct-nombre\">"_html
      << std::to_string(session->messages().size()) << "</span></a>"_html
      << "<span id=\"utilisateur\">"_html << session->utilisateur() << "</span>"_html
      << " <span class=\"etiquette\">groupe</span> <span id=\"groupe\">"_html << session->groupe()
      << "</span>"_html
      << debutFormulaire(*session, "/deconnexion", "id=\"form-deconnexion\""_html, "")
      << "<button type=\"submit\">Se déconnecter</button></form>"_html;
  } else if (session && session->invitee() && ici.size() <= kRetourConnexionMax) {
    // A visitor reading: once signed in, back to the page he was reading.
    h << "<a href=\"/connexion?retour="_html << encoderPourcent(ici)
      << "\" id=\"lien-connexion\">Se connecter</a>"_html;
  } else {
    // Besides readers with no session or no guest account, a guest whose page address exceeds 2000
    // bytes, counted before percent-encoding, lands here and gets a link without a return address.
    h << "<a href=\"/connexion\" id=\"lien-connexion\">Se connecter</a>"_html;
  }
  h << "</div></header>"_html;
  return h;
}

// The number of the last message is written twice: in `data-depuis` on the block, and in the
// form's "jusqua" field, which tells how far the messages are marked read. Both are those of the
// moment the page is built.
Html direct(const SessionWeb& session, std::string_view ici) {
  Html h;
  h << "<aside id=\"direct\" data-depuis=\""_html << std::to_string(session.dernierMessage())
    << "\"><h2>Messages <span id=\"nombre-messages\">"_html
    << std::to_string(session.messages().size()) << "</span></h2><ul id=\"messages-direct\">"_html;
  for (const MessageRecu& m : session.messages()) {
    h << (m.genre == Message::Genre::kNotice ? "<li class=\"message notice\">"_html
                                             : "<li class=\"message message-utilisateur\">"_html)
      << m.texte;
    // Only notices get links drawn from their text, with the session's root as the starting point;
    // users' messages are shown without them.
    if (m.genre == Message::Genre::kNotice) h << suivis::liensHtml(m.texte, session.racine());
    h << "</li>"_html;
  }
  h << "</ul>"_html << debutFormulaire(session, "/messages/lus", "id=\"form-lus\""_html, ici)
    << champCache("jusqua", std::to_string(session.dernierMessage()))
    << "<button type=\"submit\">Marquer comme lus</button></form></aside>"_html;
  return h;
}

// The start of a form, its attributes being a fragment or a piece built from them.
template <typename Attributs>
Html formulaireAvec(const SessionWeb& session, std::string_view action, const Attributs& attributs,
                    std::string_view retour) {
  // Both public overloads end here, so no form started through them can lack the session's token.
  // The form tag is left open: the caller adds its fields and closes it.
  Html h;
  h << "<form method=\"post\" action=\""_html << action << "\" "_html << attributs << ">"_html
    << champCache(kChampJeton, session.jeton());
  if (!retour.empty()) h << champCache(kChampRetour, retour);
  return h;
}

}  // namespace

Html champCache(std::string_view nom, std::string_view valeur) {
  Html h;
  h << "<input type=\"hidden\" name=\""_html << nom << "\" value=\""_html << valeur << "\">"_html;
  return h;
}

Html debutFormulaire(const SessionWeb& session, std::string_view action, const Html& attributs,
                     std::string_view retour) {
  return formulaireAvec(session, action, attributs, retour);
}

Html debutFormulaire(const SessionWeb& session, std::string_view action, Fragment attributs,
                     std::string_view retour) {
  return formulaireAvec(session, action, attributs, retour);
}

// The order of the calls is the order on the page: header, outcome, content, messages. A null
// session gives a page with the plain sign-in link, no outcome and no messages.
std::string cadre(SessionWeb* session, std::string_view titre, const Html& contenu,
                  std::string_view ici) {
  Html h;
  h.reserver(contenu.str().size() + kCadreTaille);
  h << "<!DOCTYPE html><html lang=\"fr\"><head><meta charset=\"utf-8\">"
       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>"_html
    << titre
    << " — Wiki</title><link rel=\"stylesheet\" href=\"/statique/wiki.css\">"
       "<script src=\"/statique/direct.js\" defer></script></head>"_html
    << (session && session->identifiee() ? "<body class=\"avec-direct\">"_html : "<body>"_html)
    << entete(session, ici) << "<main id=\"contenu\">"_html;
  if (session) {
    // The latest outcome only: one #avis per page.
    const auto avis = session->prendreAvis();
    if (!avis.empty()) {
      h << (avis.back().erreur ? "<p id=\"avis\" class=\"avis erreur\" role=\"alert\">"_html
                               : "<p id=\"avis\" class=\"avis\" role=\"status\">"_html)
        << avis.back().texte << "</p>"_html;
    }
  }
  h << contenu << "</main>"_html;
  // Same condition as the "avec-direct" class on the body above: the two must change together, or
  // the class would announce a block that is absent.
  if (session && session->identifiee()) h << direct(*session, ici);
  h << "</body></html>"_html;
  return std::move(h).str();
}

std::string erreur(SessionWeb* session, std::string_view titre, std::string_view raison) {
  Html h;
  h << "<section id=\"erreur\"><h1>"_html << titre << "</h1><p id=\"raison\">"_html << raison
    << "</p><p><a href=\"/\">Retour à l'accueil</a></p></section>"_html;
  // No address is passed, so `ici` is "/messages": from an error page the search starts at the
  // root, and marking messages read or signing in as a guest leads back there.
  return cadre(session, titre, h);
}

// The whole reply is looked up first, so a table entry that includes the "f#" mark wins. Only when
// the text comes back unchanged is the mark cut off and the rest looked up: an unknown "f#Non" is
// shown as "Non".
std::string dire(int code, std::string_view reponse) {
  phrases::PourNavigateur dit = phrases::pourNavigateur(code, reponse);
  if (dit.texte == reponse && reponse.starts_with("f#")) {
    dit = phrases::pourNavigateur(code, reponse.substr(2));
  }
  // A member of a local is not moved implicitly on return, so the move avoids a copy.
  return std::move(dit.texte);
}

// The verdict comes from looking up the whole reply, mark included, while the wording comes from
// `dire`, which may look up a second time.
void avisDuServeur(SessionWeb& session, int code, std::string_view reponse) {
  phrases::PourNavigateur dit = phrases::pourNavigateur(code, reponse);
  session.ajouterAvis(dire(code, reponse), dit.sorte == phrases::Sorte::kRefus);
}

// For {"racine", "cours", "notes"}, "racine" links to its own path, "cours" to the path of the
// first two names, and "notes" is plain text marked as the current page. No names give an empty
// list.
Html filAriane(const std::vector<std::string>& noms) {
  Html h;
  h << "<nav id=\"fil-ariane\" aria-label=\"Fil d'Ariane\"><ol>"_html;
  for (std::size_t i = 0; i < noms.size(); ++i) {
    if (i + 1 == noms.size()) {
      h << "<li><span aria-current=\"page\">"_html << noms[i] << "</span></li>"_html;
    } else {
      // The end of the range is exclusive, hence the + 1 to include name `i` itself.
      const std::vector<std::string> debut(noms.begin(), noms.begin() + static_cast<long>(i) + 1);
      h << "<li><a href=\""_html << adresseNoeud(kPrefixeWiki, debut) << "\">"_html << noms[i]
        << "</a></li>"_html;
    }
  }
  h << "</ol></nav>"_html;
  return h;
}

// Joins the first `combien` names, or all of them when there are fewer. Passing size() - 1 gives
// the parent category, and 0 an empty path.
std::string cheminProtocole(const std::vector<std::string>& noms, std::size_t combien) {
  std::string chemin;
  for (std::size_t i = 0; i < combien && i < noms.size(); ++i) {
    if (i > 0) chemin += '/';
    chemin += noms[i];
  }
  return chemin;
}

}  // namespace pages
