/*
 * Turns followed paths and follow notices into pieces of pages. The server's list of paths goes
 * through lireSuivis into a sorted set, which page draws with one stop-following form per path;
 * bouton draws the same kind of form for a single node. Notices take another route: liens picks
 * the path and the action out of the French sentence, and liensHtml and liensJson only format its
 * result, so the server-drawn and live areas show the same links. The parsing depends on the
 * wording in protocol/phrases.h, so a change of phrase there changes what is recognised here. No
 * state is kept between calls.
 */
#include "web/suivis.h"

#include "protocol/phrases.h"
#include "web/formulaire.h"
#include "web/pages.h"
#include "web/serveurweb.h"

namespace suivis {

namespace {

constexpr std::string_view kPrefixeWiki = "/wiki/";
constexpr std::string_view kPrefixeDiff = "/diff/";

// "root/cours/notes" as the names of its address.
std::vector<std::string> noms(std::string_view chemin) {
  // The result holds at least one name, even for an empty path, which gives one empty name;
  // callers rely on this when they use back(). "root/cours/notes" gives root, cours and notes. On
  // the last name fin is npos, and substr cuts the oversized length at the end of the text.
  std::vector<std::string> n;
  for (std::size_t debut = 0;;) {
    const std::size_t fin = chemin.find('/', debut);
    n.emplace_back(chemin.substr(debut, fin - debut));
    if (fin == std::string_view::npos) break;
    debut = fin + 1;
  }
  return n;
}

// The form of one follow command on the node `n`.
Html formulaire(const SessionWeb& session, const std::vector<std::string>& n, bool suivi,
                std::string_view ici, Fragment attributs) {
  // The form is left open: the caller must add its button and the closing tag. The node is sent in
  // two fields, the path of its parent and its own name, so root/cours/notes goes as the path of
  // root and cours plus "notes". `n` must not be empty, since n.size() - 1 would wrap around and
  // back() would have nothing to return.
  Html h;
  h << pages::debutFormulaire(session, suivi ? "/action/nePlusSuivre" : "/action/suivre", attributs,
                              ici)
    << pages::champCache("chemin", pages::cheminProtocole(n, n.size() - 1))
    << pages::champCache("nom", n.back());
  return h;
}

}  // namespace

// When `lu` is false the text is a refusal sentence, not a list, and reading it would create a
// false path; the set is then empty. The set also sorts the paths and drops duplicates, so the
// page's order does not depend on the order of the reply.
std::set<std::string> lireSuivis(std::string_view texte, bool lu) {
  std::set<std::string> chemins;
  if (!lu) return chemins;
  for (std::size_t debut = 0; debut < texte.size();) {
    std::size_t fin = texte.find('\n', debut);
    if (fin == std::string_view::npos) fin = texte.size();
    // Blank lines, including one left by a doubled line break, add no path: "root/a\n\nroot/b"
    // gives two entries.
    if (fin > debut) chemins.emplace(texte.substr(debut, fin - debut));
    // A last line without a line break sets debut to one past the end, which the loop's "<" test
    // stops on.
    debut = fin + 1;
  }
  return chemins;
}

Html bouton(const SessionWeb& session, const std::vector<std::string>& n, bool suivi,
            std::string_view ici) {
  Html h;
  // The state picks the action, the form's id and the button's label together, so they must change
  // together. The button keeps the id bouton-suivre in both states; only the form's id tells them
  // apart. The closing tag here ends the form that formulaire opened.
  h << formulaire(session, n, suivi, ici,
                  suivi ? "id=\"form-ne-plus-suivre\" class=\"form-suivi\""_html
                        : "id=\"form-suivre\" class=\"form-suivi\""_html)
    << (suivi ? "<button type=\"submit\" id=\"bouton-suivre\" class=\"discret\">Ne plus "
                "suivre</button></form>"_html
              : "<button type=\"submit\" id=\"bouton-suivre\">Suivre</button></form>"_html);
  return h;
}

Html page(const SessionWeb& session, const std::set<std::string>& chemins) {
  Html h;
  h << "<h1>Mes suivis</h1><p>Chaque changement fait par un autre à ce que vous suivez (et, "
       "pour une catégorie, à tout ce qu'elle contient) vous est signalé ici, ou à votre "
       "prochaine connexion.</p>"_html;
  // An empty set also comes from a refused reply, since lireSuivis gives the same result for both,
  // so the sentence is written from the phrase constant and no empty list is drawn.
  if (chemins.empty()) {
    h << "<p id=\"aucun-suivi\">"_html << phrases::kVousNeSuivezRien << "</p>"_html;
    return h;
  }
  h << "<ul id=\"suivis\">"_html;
  for (const std::string& chemin : chemins) {
    const std::vector<std::string> n = noms(chemin);
    h << "<li class=\"suivi\"><a href=\""_html << adresseNoeud(kPrefixeWiki, n) << "\">"_html
      << chemin << "</a> "_html
      << formulaire(session, n, true, kAdresse, "class=\"form-ne-plus-suivre\""_html)
      << "<button type=\"submit\" class=\"discret\">Ne plus suivre</button></form></li>"_html;
  }
  h << "</ul>"_html;
  return h;
}

std::vector<Lien> liens(std::string_view notice, const std::string& racine) {
  std::vector<Lien> l;
  constexpr std::string_view kDebut = phrases::kAvisSuivi.substr(3);  // without "99#"
  // A notice of another kind is a normal case, not an error: it gives an empty list, and the
  // callers then add no link. An empty root name is turned away too, because the search below
  // would otherwise look for a bare " /".
  if (!notice.starts_with(kDebut) || !notice.ends_with(".") || racine.empty()) return l;
  // What remains, without the fixed opening and the final full stop, is who acted, " a ", the
  // action, then the path. The views made from here on point into `notice`; the links returned own
  // their strings.
  const std::string_view corps = notice.substr(kDebut.size(), notice.size() - kDebut.size() - 1);
  // Names hold no "/": the path is what starts at the first " root/" (or is " root" at the
  // end, the root itself).
  std::size_t debutChemin = corps.find(" " + racine + "/");
  // Without a path below the root, the sentence must end with the root's own name. With 20
  // characters and "root", debutChemin is 15, the space before the name, so the path starts at 16
  // in the same way as in the other case.
  if (debutChemin == std::string_view::npos) {
    if (!corps.ends_with(" " + racine)) return l;
    debutChemin = corps.size() - racine.size() - 1;
  }
  const std::string_view chemin = corps.substr(debutChemin + 1);
  const std::string_view avant = corps.substr(0, debutChemin);
  // The action must be the last words before the path. A rename does not fit this test, because
  // the new name stands between its action and the path, so it is searched for separately below.
  const auto action = [&](std::string_view a) { return avant.ends_with(" a " + std::string(a)); };
  // The node is gone, so a link to its address would lead nowhere.
  if (action(phrases::kActionSupprime)) return l;
  const std::size_t renomme = avant.find(" a " + std::string(phrases::kActionRenomme));
  if (renomme != std::string_view::npos) {
    std::vector<std::string> n = noms(chemin);
    // The path in the notice ends with the old name, which is replaced by the text between the
    // action and the path; the 3 is the length of " a ". For root/cours/notes renamed to cahier,
    // the link goes to root/cours/cahier.
    n.back() = std::string(avant.substr(renomme + 3 + phrases::kActionRenomme.size()));
    l.push_back({adresseNoeud(kPrefixeWiki, n), "Voir", "lien-suivi"});
    return l;
  }
  const std::vector<std::string> n = noms(chemin);
  l.push_back({adresseNoeud(kPrefixeWiki, n), "Voir", "lien-suivi"});
  // Only an edit leaves a difference to show, so it alone gets a second link; other actions keep
  // the one to the node.
  if (action(phrases::kActionModifie)) {
    l.push_back({adresseNoeud(kPrefixeDiff, n), "Différence", "lien-difference"});
  }
  return l;
}

Html liensHtml(std::string_view notice, const std::string& racine) {
  Html h;
  for (const Lien& lien : liens(notice, racine)) {
    // The leading space separates each link from the notice's text or from the link before it.
    h << " <a class=\""_html << lien.classe << "\" href=\""_html << lien.adresse << "\">"_html
      << lien.texte << "</a>"_html;
  }
  return h;
}

std::string liensJson(std::string_view notice, const std::string& racine) {
  std::string json = "[";
  for (const Lien& lien : liens(notice, racine)) {
    // A length above 1 means something already follows the opening bracket, so a comma is due.
    // Without links the result is "[]", which the script can loop over. The three keys are the
    // ones kScriptDirect reads.
    if (json.size() > 1) json += ",";
    json += "{\"adresse\":" + texteJson(lien.adresse) + ",\"texte\":" + texteJson(lien.texte) +
            ",\"classe\":" + texteJson(lien.classe) + "}";
  }
  return json + "]";
}

}  // namespace suivis
