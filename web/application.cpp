#include "web/application.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "protocol/phrases.h"
#include "protocol/protocole.h"
#include "web/codes.h"
#include "web/demandes.h"
#include "web/html.h"
#include "web/jetons.h"
#include "web/pages.h"
#include "web/reponses.h"
#include "web/revisions.h"
#include "web/statiques.h"
#include "web/suivis.h"
#include "web/surboucle.h"

using pages::cheminProtocole;
using pages::debutFormulaire;
using pages::kPrefixeWiki;

namespace {

// The node path of a listing ("root/cours/notes", or without the root) as the names of
// its address.
std::vector<std::string> nomsDuChemin(const std::string& chemin, const std::string& racine) {
  std::vector<std::string> noms;
  for (std::size_t debut = 0;;) {
    const std::size_t fin = chemin.find('/', debut);
    noms.push_back(chemin.substr(debut, fin - debut));
    if (fin == std::string::npos) break;
    debut = fin + 1;
  }
  if (noms.front() != racine) noms.insert(noms.begin(), racine);
  return noms;
}

constexpr std::string_view kPrefixeBrut = "/brut/";
constexpr std::string_view kPrefixeDroits = "/droits/";
constexpr std::string_view kPrefixeEdition = "/edition/";
constexpr std::string_view kPrefixeNouvelArticle = "/nouvel-article/";
constexpr std::string_view kPrefixeAction = "/action/";
constexpr std::string_view kPrefixeStatique = "/statique/";
constexpr std::string_view kPrefixeHistorique = "/historique/";
constexpr std::string_view kPrefixeRevision = "/revision/";
constexpr std::string_view kPrefixeDiff = "/diff/";
constexpr std::string_view kPrefixeCorbeille = "/corbeille/";
constexpr std::string_view kPrefixeDeplacer = "/deplacer/";
// The categories a move page walks at most to offer its destinations.
constexpr std::size_t kCategoriesProposeesMax = 200;

constexpr std::string_view kInjoignable = "Le serveur du wiki est injoignable.";
constexpr std::string_view kInjoignableReessayer =
    "Le serveur du wiki est injoignable (il redémarre peut-être). Réessayez dans un moment.";
constexpr std::string_view kArretServeur =
    "Le serveur du wiki s'arrête ; il revient dans un peu plus d'une minute.";
constexpr std::string_view kSansReponse = "Le serveur du wiki n'a pas répondu.";
constexpr std::string_view kConnexionPerdue =
    "La connexion au serveur du wiki a été perdue. Reconnectez-vous.";
constexpr std::string_view kChampInterdit =
    "Les noms et les messages ne peuvent contenir ni « # » ni retour à la ligne.";
constexpr std::string_view kPasLeDroit = "pas le droit";
constexpr std::string_view kIdentificationRefusee = "Nom ou mot de passe incorrect.";
constexpr std::string_view kInscriptionRefusee =
    "Inscription refusée : ce nom est pris ou n'est pas permis.";

// The server's refusals of a new name: shown as they are.
bool estRefusDeNom(std::string_view reponse) {
  return reponse.starts_with("Nom invalide") || reponse == "Ce nom est déjà pris.";
}

std::string champ(const Champs& champs, const std::string& nom) {
  const auto trouve = champs.find(nom);
  return trouve == champs.end() ? std::string() : trouve->second;
}

std::string sansRetoursChariot(std::string texte) {
  std::string sortie;
  sortie.reserve(texte.size());
  for (std::size_t i = 0; i < texte.size(); ++i) {
    if (texte[i] == '\r' && i + 1 < texte.size() && texte[i + 1] == '\n') continue;
    sortie += texte[i];
  }
  return sortie;
}

// One POST /action/ command: its code and its form fields, in the request's order.
struct Action {
  std::string_view nom;
  int code;
  std::vector<std::string> champs;
  bool changeLeGroupe = false;
};

const std::vector<Action>& actions() {
  static const std::vector<Action> kActions = {
      {"mkCat", codes::kMkCat, {"chemin", "nom"}},
      {"mdCat", codes::kMdCat, {"chemin", "nom", "nouveau"}},
      {"mdArt", codes::kMdArt, {"chemin", "nom", "nouveau"}},
      {"rmCat", codes::kRmCat, {"chemin", "nom"}},
      {"rmArt", codes::kRmArt, {"chemin", "nom"}},
      {"bannirArticle", codes::kBannirArticle, {"chemin", "nom"}},
      {"bannir", codes::kBannir, {"nom"}},
      {"send", codes::kEnvoyerMessage, {"destinataire", "texte"}},
      {"mkGrp", codes::kMkGrp, {"nom"}, true},
      {"rmGrp", codes::kRmGrp, {"nom"}, true},
      {"mdGrp", codes::kMdGrp, {"nom", "nouveau"}, true},
      {"rjGrp", codes::kRjGrp, {"nom"}, true},
      {"accepter", codes::kAccepter, {"nom"}, true},
      {"uQuitGrp", codes::kUQuitGrp, {"nom"}, true},
      {"quitGrp", codes::kQuitGrp, {}, true},
      {"debanTextes", codes::kDebanTextes, {"chemin", "nom"}},
      {"debanUti", codes::kDebanUti, {"nom"}},
      {"enregistrer", codes::kEnregistrer, {}},
      {"sauvegarde", codes::kSauvegarde, {}},
      {"restaurer", codes::kRestaurer, {"chemin", "nom", "numero"}},
      {"suivre", codes::kSuivre, {"chemin", "nom"}},
      {"nePlusSuivre", codes::kNePlusSuivre, {"chemin", "nom"}},
      {"retablir", codes::kRetablir, {"chemin", "nom"}},
      {"deplacer", codes::kDeplacer, {"chemin", "nom", "destination"}},
  };
  return kActions;
}

Html lienNoeud(const std::vector<std::string>& noms, std::string_view prefixe, std::string_view id,
               std::string_view texte) {
  Html h;
  h << "<a id=\""_html << id << "\" href=\""_html << adresseNoeud(prefixe, noms) << "\">"_html
    << texte << "</a>"_html;
  return h;
}

std::vector<std::string> avec(std::vector<std::string> noms, const std::string& nom) {
  noms.push_back(nom);
  return noms;
}

// The status of a page that shows the server's refusal: 404 when the thing is not there,
// 403 otherwise. A refusal is never answered 200.
http::status statutDuRefus(std::string_view texte) {
  for (std::string_view absent : {"non trouv", "n'existe pas", "ntrouvable"}) {
    if (texte.find(absent) != std::string_view::npos) return http::status::not_found;
  }
  return http::status::forbidden;
}

// The button that opens an article's edit (a POST: opening takes the article's lock and a
// connection of the server).
Html boutonModifier(const SessionWeb& s, const std::vector<std::string>& noms, Fragment id,
                    std::string_view libelle) {
  Html h;
  h << pages::debutFormulaire(s, adresseNoeud(kPrefixeEdition, noms),
                              "class=\"form-modifier\""_html, "")
    << pages::champCache("ouvrir", "1") << "<button type=\"submit\" "_html << id << ">"_html
    << libelle << "</button></form>"_html;
  return h;
}

}  // namespace

struct Application::Contexte {
  asio::any_io_executor executeur;  // the loop the request is handled on
  Requete requete;
  std::shared_ptr<SessionWeb> session;
  std::string visiteur;   // a visitor's cookie value, his tokens' binding
  bool avisRecu = false;  // a visitor's outcome came in its cookie
  Champs champs;
  // The cookies this request sets or clears, by name (the last value of a name wins).
  std::vector<std::pair<std::string_view, std::string>> cookies;
};

void Application::poserCookie(Contexte& c, std::string_view nom, std::string_view valeur) {
  std::string entete = std::string(nom) + "=" + std::string(valeur) +
                       "; Path=/; HttpOnly; SameSite=Strict" + (c.requete.tls ? "; Secure" : "");
  if (valeur.empty()) entete += "; Max-Age=0";
  for (auto& [n, v] : c.cookies) {
    if (n == nom) {
      v = std::move(entete);
      return;
    }
  }
  c.cookies.emplace_back(nom, std::move(entete));
}

void Application::nouveauVisiteur(Contexte& c) {
  c.session = std::make_shared<SessionWeb>(c.executeur);
  if (c.visiteur.empty()) {
    auto valeur = valeurCookie(c.requete.cookie, kCookieVisiteur);
    if (valeur && aLaFormeDUnJeton(*valeur)) {
      c.visiteur = *valeur;
    } else {
      c.visiteur = nouveauJeton();
      poserCookie(c, kCookieVisiteur, c.visiteur);
    }
  }
  c.session->poserJeton(cle_.jeton(c.visiteur));
}

void Application::lireAvisVisiteur(Contexte& c) {
  const auto valeur = valeurCookie(c.requete.cookie, kCookieAvis);
  if (!valeur) return;
  c.avisRecu = true;
  const auto texte = cle_.lireSigne(*valeur, c.visiteur);
  if (texte && !texte->empty()) c.session->ajouterAvis(texte->substr(1), (*texte)[0] == '1');
}

void Application::garderAvisVisiteur(Contexte& c) {
  const auto& avis = c.session->avisEnAttente();
  if (!avis.empty()) {
    // The last one: a visitor's outcomes are one sentence each.
    const std::string texte = (avis.back().erreur ? "1" : "0") + avis.back().texte;
    poserCookie(c, kCookieAvis, cle_.signer(texte, c.visiteur));
  } else if (c.avisRecu) {
    poserCookie(c, kCookieAvis, "");
  }
}

Application::Application(Reglages reglages)
    : reglages_(std::move(reglages)), sessions_(reglages_), cle_(reglages_.cleJetons) {}

std::shared_ptr<SessionWeb> Application::sessionDe(const Requete& requete) {
  const auto id = valeurCookie(requete.cookie, kCookie);
  return id ? sessions_.trouver(*id) : nullptr;
}

Reponse Application::page(Contexte& c, std::string_view titre, const Html& contenu) {
  Reponse r;
  std::string ici = c.requete.chemin;
  if (!c.requete.requete.empty()) ici += "?" + c.requete.requete;
  r.corps =
      pages::cadre(c.session.get(), titre, contenu, estAdresseLocale(ici) ? ici : "/messages");
  c.session->oublierSaisie();
  return r;
}

Reponse Application::vers(Contexte&, std::string lieu) {
  Reponse r;
  r.statut = http::status::see_other;
  r.lieu = estAdresseLocale(lieu) ? std::move(lieu) : "/";
  return r;
}

Reponse Application::echecWiki(Contexte& c, const Resultat& resultat) {
  Reponse r;
  if (resultat.etat == Resultat::Etat::kRefusee) {
    r.statut = http::status::bad_request;
    r.corps = pages::erreur(c.session.get(), "Demande impossible", resultat.texte);
  } else if (resultat.etat == Resultat::Etat::kPerdue) {
    sessions_.retirer(c.session->id());
    poserCookie(c, kCookie, "");
    nouveauVisiteur(c);
    r.statut = http::status::service_unavailable;
    r.corps = pages::erreur(c.session.get(), "Connexion perdue", kConnexionPerdue);
  } else if (resultat.etat == Resultat::Etat::kInjoignable) {
    r.statut = http::status::service_unavailable;
    r.corps = pages::erreur(c.session.get(), "Serveur injoignable", kInjoignableReessayer);
  } else {
    r.statut = http::status::gateway_timeout;
    r.corps = pages::erreur(c.session.get(), "Pas de réponse", kSansReponse);
  }
  return r;
}

Tache<Reponse> Application::traiter(Requete requete) {
  Contexte c;
  c.executeur = co_await asio::this_coro::executor;
  c.requete = std::move(requete);
  if (c.requete.chemin.starts_with(kPrefixeStatique)) co_return statique(c.requete.chemin);
  // The session cookie names a signed-in session; one that names nothing live any more
  // is cleared. Anyone else is a visitor, for this request only.
  if (auto id = valeurCookie(c.requete.cookie, kCookie)) {
    auto session = sessions_.trouver(*id);
    // (A session of another loop is not used here: only a forged cookie leads to that.)
    if (session && session->executeur() == c.executeur) {
      c.session = std::move(session);
      // One token for the session's life: bound to its identifier, it dies with it.
      if (c.session->jeton().empty()) c.session->poserJeton(cle_.jeton(c.session->id()));
    } else {
      poserCookie(c, kCookie, "");
    }
  }
  if (!c.session) {
    nouveauVisiteur(c);
    lireAvisVisiteur(c);
  }
  c.session->toucher();
  if (c.session->identifiee() && c.session->groupePerime() &&
      !c.requete.chemin.starts_with("/evenements")) {
    co_await c.session->actualiserGroupe();
  }
  Reponse r;
  if (c.requete.methode == http::verb::post) {
    // A change needs this session's token, and a browser's Origin, when it sends one, must
    // be this site.
    const std::string schema = c.requete.tls ? "https://" : "http://";
    const bool origineSure =
        c.requete.origine.empty() || c.requete.origine == schema + c.requete.hote;
    auto champs = decoderFormulaire(c.requete.corps);
    const std::string& lien = c.session->identifiee() ? c.session->id() : c.visiteur;
    if (!champs || !origineSure ||
        !cle_.verifier(champ(*champs, std::string(pages::kChampJeton)), lien)) {
      r.statut = http::status::forbidden;
      r.corps =
          pages::erreur(c.session.get(), "Requête refusée",
                        "Ce formulaire a expiré ou ne vient pas de ce site. Rechargez la page.");
    } else {
      c.champs = std::move(*champs);
      r = co_await router(c);
    }
  } else {
    c.champs = decoderFormulaire(c.requete.requete).value_or(Champs{});
    r = co_await router(c);
  }
  if (!c.session->identifiee()) garderAvisVisiteur(c);
  // (An index, not a range-for: GCC 12 miscompiles some of them in coroutines.)
  for (std::size_t i = 0; i < c.cookies.size(); ++i)
    r.cookies.push_back(std::move(c.cookies[i].second));
  co_return r;
}

Tache<Reponse> Application::router(Contexte& c) {
  const std::string& chemin = c.requete.chemin;
  const bool post = c.requete.methode == http::verb::post;
  auto noeudDe = [&](std::string_view prefixe) {
    return decoderChemin(std::string_view(chemin).substr(prefixe.size()));
  };
  if (chemin == "/connexion") {
    if (post) co_return co_await connexion(c, false);
    Html h;
    h << "<section class=\"connexion\"><h1>Se connecter</h1>"_html
      << debutFormulaire(*c.session, "/connexion", "id=\"form-connexion\""_html, "")
      << "<label for=\"connexion-nom\">Nom</label><input id=\"connexion-nom\" name=\"nom\" "
         "autocomplete=\"username\" required><label for=\"connexion-mdp\">Mot de passe</label>"
         "<input id=\"connexion-mdp\" name=\"mot_de_passe\" type=\"password\" "
         "autocomplete=\"current-password\" required><button id=\"connexion-envoyer\" "
         "type=\"submit\">Se connecter</button></form></section><section class=\"connexion\">"
         "<h2>Créer un compte</h2>"_html
      << debutFormulaire(*c.session, "/inscription", "id=\"form-inscription\""_html, "")
      << "<label for=\"inscription-nom\">Nom</label><input id=\"inscription-nom\" name=\"nom\" "
         "autocomplete=\"username\" required><label for=\"inscription-mdp\">Mot de passe</label>"
         "<input id=\"inscription-mdp\" name=\"mot_de_passe\" type=\"password\" "
         "autocomplete=\"new-password\" required><label for=\"inscription-confirmation\">"
         "Confirmation</label><input id=\"inscription-confirmation\" name=\"confirmation\" "
         "type=\"password\" autocomplete=\"new-password\" required><button "
         "id=\"inscription-envoyer\" type=\"submit\">Créer le compte</button></form></section>"_html;
    co_return page(c, "Connexion", h);
  }
  if (chemin == "/inscription" && post) co_return co_await connexion(c, true);
  if (!c.session->identifiee()) {
    if (chemin == "/" || !post) co_return vers(c, "/connexion");
    co_return vers(c, "/connexion");
  }
  if (chemin == "/") co_return vers(c, adresseNoeud(kPrefixeWiki, {c.session->racine()}));
  if (chemin == "/deconnexion" && post) co_return deconnexion(c);
  if (chemin == "/edition-fin" && post) co_return finirEdition(c);
  if (chemin == "/messages/lus" && post) co_return messagesLus(c);
  if (chemin == "/mot-de-passe" && post) co_return co_await changerMotDePasse(c);
  if (chemin.starts_with(kPrefixeAction) && post) {
    co_return co_await action(c, std::string_view(chemin).substr(kPrefixeAction.size()));
  }
  if (chemin.starts_with(kPrefixeEdition)) {
    auto noms = noeudDe(kPrefixeEdition);
    if (noms && noms->size() >= 2) {
      if (post && c.champs.contains("ouvrir")) co_return co_await ouvrirEdition(c, *noms);
      if (post) co_return co_await enregistrerEdition(c, *noms);
      co_return pageEdition(c, *noms);
    }
  }
  if (!post) {
    if (chemin.starts_with(kPrefixeWiki)) {
      if (auto noms = noeudDe(kPrefixeWiki)) co_return co_await noeud(c, *noms);
    } else if (chemin.starts_with(kPrefixeBrut)) {
      auto noms = noeudDe(kPrefixeBrut);
      if (noms && noms->size() >= 2) co_return co_await brut(c, *noms);
    } else if (chemin.starts_with(kPrefixeDroits)) {
      if (auto noms = noeudDe(kPrefixeDroits)) co_return co_await droits(c, *noms);
    } else if (chemin.starts_with(kPrefixeNouvelArticle)) {
      if (auto noms = noeudDe(kPrefixeNouvelArticle)) co_return nouvelArticle(c, *noms);
    } else if (chemin == "/recherche") {
      co_return co_await recherche(c);
    } else if (chemin.starts_with(kPrefixeHistorique)) {
      auto noms = noeudDe(kPrefixeHistorique);
      if (noms && noms->size() >= 2) co_return co_await historique(c, *noms);
    } else if (chemin.starts_with(kPrefixeRevision)) {
      auto noms = noeudDe(kPrefixeRevision);
      if (noms && noms->size() >= 2) co_return co_await revision(c, *noms);
    } else if (chemin.starts_with(kPrefixeDiff)) {
      auto noms = noeudDe(kPrefixeDiff);
      if (noms && noms->size() >= 2) co_return co_await difference(c, *noms);
    } else if (chemin == "/modifications") {
      co_return co_await modifications(c);
    } else if (chemin.starts_with(kPrefixeCorbeille)) {
      if (auto noms = noeudDe(kPrefixeCorbeille)) co_return co_await corbeille(c, *noms);
    } else if (chemin.starts_with(kPrefixeDeplacer)) {
      auto noms = noeudDe(kPrefixeDeplacer);
      if (noms && noms->size() >= 2) co_return co_await pageDeplacer(c, *noms);
    } else if (chemin == "/mot-de-passe") {
      co_return pageMotDePasse(c);
    } else if (chemin == "/chercher") {
      co_return co_await chercher(c);
    } else if (chemin == "/connectes") {
      co_return co_await connectes(c);
    } else if (chemin == "/groupes") {
      co_return co_await groupes(c);
    } else if (chemin == "/messages") {
      co_return messages(c);
    } else if (chemin == suivis::kAdresse) {
      co_return co_await mesSuivis(c);
    } else if (chemin == "/evenements") {
      co_return flux(c);
    } else if (chemin == "/admin") {
      co_return co_await administration(c);
    } else if (chemin == "/admin/crash") {
      co_return confirmationArret(c, true);
    } else if (chemin == "/admin/reboot") {
      co_return confirmationArret(c, false);
    }
  }
  Reponse r;
  r.statut = http::status::not_found;
  if (chemin.starts_with(kPrefixeWiki) || chemin.starts_with(kPrefixeBrut) ||
      chemin.starts_with(kPrefixeDroits) || chemin.starts_with(kPrefixeEdition)) {
    r.statut = http::status::bad_request;
    r.corps = pages::erreur(c.session.get(), "Adresse invalide",
                            "Cette adresse ne désigne aucun élément du wiki.");
  } else {
    r.corps = pages::erreur(c.session.get(), "Page introuvable", "Cette page n'existe pas.");
  }
  co_return r;
}

Tache<Reponse> Application::connexion(Contexte& c, bool inscrire) {
  const std::string nom = champ(c.champs, "nom");
  const std::string motDePasse = champ(c.champs, "mot_de_passe");
  if (nom.empty() || !estChampSur(nom)) {
    c.session->ajouterAvis(std::string(kChampInterdit), true);
    co_return vers(c, "/connexion");
  }
  if (inscrire && (motDePasse.empty() || motDePasse != champ(c.champs, "confirmation"))) {
    c.session->ajouterAvis("Les deux mots de passe ne sont pas les mêmes, ou sont vides.", true);
    co_return vers(c, "/connexion");
  }
  // Guesses wait longer and longer, per account and per address, one at a time per
  // account.
  auto essai = co_await sessions_.essayer(nom, c.requete.adresse);
  // The user's account, on its own loop (where his other sessions live).
  auto compte = sessions_.prendreCompte(nom, c.executeur);
  const std::string digest = protocole::texteDigest(motDePasse);
  auto texte = std::make_shared<std::string>();
  const Identification::Etat etat =
      co_await surBoucle(compte->executeur(), compte->entrer(inscrire, digest, texte.get()));
  using Etat = Identification::Etat;
  if (etat != Etat::kOk) {
    sessions_.rendreCompte(compte);
    Reponse r;
    r.statut = http::status::service_unavailable;
    switch (etat) {
      case Etat::kRefus:
        essai->echec();
        // A registration refused for its name says why, in the server's words.
        c.session->ajouterAvis(
            inscrire && estRefusDeNom(*texte)
                ? *texte
                : std::string(inscrire ? kInscriptionRefusee : kIdentificationRefusee),
            true);
        co_return vers(c, "/connexion");
      case Etat::kInvalide:
        c.session->ajouterAvis(*texte, true);
        co_return vers(c, "/connexion");
      case Etat::kComplet:
        r.corps = pages::erreur(c.session.get(), "Serveur complet", *texte);
        co_return r;
      case Etat::kSansReponse:
        r.corps = pages::erreur(c.session.get(), "Pas de réponse", kSansReponse);
        co_return r;
      default:
        r.corps = pages::erreur(c.session.get(), "Serveur injoignable", kInjoignable);
        co_return r;
    }
  }
  essai->reussite();
  essai.reset();
  auto nouvelle = sessions_.creer(std::move(compte));
  // A new identifier at sign-in: one known before it is worth nothing after.
  if (c.session->identifiee()) sessions_.retirer(c.session->id());
  poserCookie(c, kCookie, nouvelle->id());
  poserCookie(c, kCookieVisiteur, "");
  poserCookie(c, kCookieAvis, "");
  c.session = nouvelle;
  co_return vers(c, adresseNoeud(kPrefixeWiki, {nouvelle->racine()}));
}

Reponse Application::deconnexion(Contexte& c) {
  sessions_.retirer(c.session->id());
  poserCookie(c, kCookie, "");
  nouveauVisiteur(c);
  c.session->ajouterAvis("Vous êtes déconnecté.", false);
  return vers(c, "/connexion");
}

Tache<Reponse> Application::noeud(Contexte& c, const std::vector<std::string>& noms) {
  using Genre = SessionWeb::Genre;
  const std::string chemin = cheminProtocole(noms, noms.size());
  bool categorie = false;
  if (noms.size() >= 2 && c.session->genreConnu(chemin) != Genre::kCategorie) {
    Reponse r = co_await article(c, noms, &categorie);
    if (!categorie) co_return r;
  }
  const Resultat ls = co_await c.session->commande(codes::kLs, std::vector<std::string>(1, chemin));
  if (!ls.ok()) co_return echecWiki(c, ls);
  if (ls.texte == codes::kEntrerArticle && noms.size() >= 2)
    co_return co_await article(c, noms, &categorie);
  const auto elements = reponses::lireListe(ls.texte);
  if (!elements) {
    Reponse r;
    r.statut = ls.texte.find(kPasLeDroit) != std::string::npos ? http::status::forbidden
                                                               : http::status::not_found;
    std::string raison = ls.texte.starts_with("f#") ? ls.texte.substr(2) : ls.texte;
    r.corps = pages::erreur(c.session.get(), "Accès impossible", raison);
    co_return r;
  }
  const std::string ici = adresseNoeud(kPrefixeWiki, noms);
  SessionWeb& s = *c.session;
  Html h;
  const bool suivi = co_await suit(c, chemin);
  h << pages::filAriane(noms) << "<h1>"_html << noms.back() << "</h1>"_html
    << suivis::bouton(s, noms, suivi, ici);
  if (elements->empty()) h << "<p id=\"vide\">Cette catégorie est vide.</p>"_html;
  h << "<ul id=\"elements\">"_html;
  for (const auto& e : *elements) {
    const bool categorie = e.marque == '+';
    const bool article = e.marque == 'a' || e.marque == 'b';
    if (categorie || article) {
      c.session->noterGenre(chemin + "/" + e.nom, categorie ? Genre::kCategorie : Genre::kArticle);
    }
    h << "<li class=\"element "_html << (categorie ? "categorie"_html : "article"_html)
      << (e.marque == 'L' ? " verrouille"_html : ""_html)
      << (e.marque == 'b' ? " denonce"_html : ""_html)
      << "\"><a class=\"lien-element\" href=\""_html
      << adresseNoeud(kPrefixeWiki, avec(noms, e.nom)) << "\">"_html << e.nom
      << "</a> <span class=\"genre\">"_html
      << (categorie ? "catégorie" : (article ? "article" : "en cours de modification"))
      << "</span>"_html;
    if (e.marque == 'L') h << " <span class=\"marque\">verrouillé</span>"_html;
    if (e.marque == 'b') h << " <span class=\"marque\">dénoncé</span>"_html;
    if (categorie || article) {
      // A rename refused comes back open, with the name that was typed.
      const std::string_view renommer = categorie ? "mdCat" : "mdArt";
      const bool refuse =
          s.saisie(renommer, "nom") == e.nom && s.saisie(renommer, "chemin") == chemin;
      h << (refuse ? "<details open><summary>Modifier</summary>"_html
                   : "<details><summary>Modifier</summary>"_html)
        << debutFormulaire(s, categorie ? "/action/mdCat" : "/action/mdArt",
                           "class=\"form-renommer\""_html, ici)
        << pages::champCache("chemin", chemin) << pages::champCache("nom", e.nom)
        << "<input name=\"nouveau\" aria-label=\"Nouveau nom\" required value=\""_html
        << (refuse ? s.saisie(renommer, "nouveau") : e.nom)
        << "\"><button type=\"submit\">Renommer</button></form>"_html
        << debutFormulaire(s, categorie ? "/action/rmCat" : "/action/rmArt",
                           "class=\"form-supprimer\""_html, ici)
        << pages::champCache("chemin", chemin) << pages::champCache("nom", e.nom)
        << "<button type=\"submit\" class=\"danger\">Supprimer</button> <span "
           "class=\"aide\">(va dans la corbeille)</span></form><p>"_html
        << "<a class=\"lien-deplacer\" href=\""_html
        << adresseNoeud(kPrefixeDeplacer, avec(noms, e.nom))
        << "\">Déplacer</a></p></details>"_html;
    }
    h << "</li>"_html;
  }
  h << "</ul><section class=\"outils\"><h2>Ajouter</h2>"_html
    << debutFormulaire(s, "/action/mkCat", "id=\"form-mkcat\""_html, ici)
    << pages::champCache("chemin", chemin)
    << "<label for=\"mkcat-nom\">Nouvelle catégorie</label><input id=\"mkcat-nom\" name=\"nom\" "
       "required value=\""_html
    << s.saisie("mkCat", "nom")
    << "\"><button type=\"submit\">Créer la catégorie</button></form><p>"_html
    << lienNoeud(noms, kPrefixeNouvelArticle, "lien-nouvel-article", "Écrire un nouvel article")
    << " · "_html << lienNoeud(noms, kPrefixeDroits, "lien-droits", "Droits des éléments")
    << " · "_html << lienNoeud(noms, kPrefixeCorbeille, "lien-corbeille", "Corbeille")
    << "</p><form method=\"get\" action=\"/recherche\" class=\"form-chercher-ici\">"_html
    << pages::champCache("chemin", chemin)
    << "<label for=\"chercher-ici\">Chercher un nom ici</label><input id=\"chercher-ici\" "
       "name=\"nom\" required><label><input type=\"checkbox\" "
       "name=\"sous\" value=\"1\" checked> sous-catégories</label><button "
       "type=\"submit\">Chercher ici</button></form></section>"_html;
  co_return page(c, noms.back(), h);
}

Tache<Reponse> Application::article(Contexte& c, const std::vector<std::string>& noms,
                                    bool* categorie) {
  bool lu = false;
  const Resultat cat =
      co_await c.session->lireArticle(cheminProtocole(noms, noms.size() - 1), noms.back(), &lu);
  if (!cat.ok()) co_return echecWiki(c, cat);
  const std::string chemin = cheminProtocole(noms, noms.size());
  if (!lu && (cat.texte == codes::kEntrerCategorie || cat.texte == codes::kArticleNonTrouve)) {
    // A category, or nothing: the listing says which, with the server's own words.
    c.session->noterGenre(chemin, cat.texte == codes::kEntrerCategorie
                                      ? SessionWeb::Genre::kCategorie
                                      : SessionWeb::Genre::kInconnu);
    *categorie = true;
    co_return Reponse{};
  }
  c.session->noterGenre(chemin, lu ? SessionWeb::Genre::kArticle : SessionWeb::Genre::kInconnu);
  if (!lu) {
    Reponse r;
    r.statut = http::status::forbidden;
    r.corps = pages::erreur(c.session.get(), "Lecture impossible", cat.texte);
    co_return r;
  }
  const std::string ici = adresseNoeud(kPrefixeWiki, noms);
  const bool suivi = co_await suit(c, chemin);
  Html h;
  h << pages::filAriane(noms) << suivis::bouton(*c.session, noms, suivi, ici)
    << "<div class=\"outils-article\">"_html
    << boutonModifier(*c.session, noms, "id=\"lien-edition\""_html, "Modifier")
    << lienNoeud(noms, kPrefixeBrut, "lien-brut", "Texte brut") << " · "_html
    << lienNoeud(noms, kPrefixeHistorique, "lien-historique", "Historique") << " · "_html
    << lienNoeud(noms, kPrefixeDeplacer, "lien-deplacer", "Déplacer")
    << "</div><article id=\"article-corps\">"_html
    << Html::markdown(cat.texte, std::vector<std::string>(noms.begin(), noms.end() - 1),
                      Resolveur())
           .html
    << "</article>"_html
    << debutFormulaire(*c.session, "/action/bannirArticle", "id=\"form-denoncer-article\""_html,
                       ici)
    << pages::champCache("chemin", cheminProtocole(noms, noms.size() - 1))
    << pages::champCache("nom", noms.back())
    << "<button type=\"submit\" class=\"discret\">Dénoncer cet article</button></form>"_html;
  co_return page(c, noms.back(), h);
}

Tache<Reponse> Application::brut(Contexte& c, const std::vector<std::string>& noms) {
  bool lu = false;
  const Resultat cat =
      co_await c.session->lireArticle(cheminProtocole(noms, noms.size() - 1), noms.back(), &lu);
  if (!cat.ok()) co_return echecWiki(c, cat);
  Html h;
  h << pages::filAriane(noms);
  if (!lu) {
    h << "<p class=\"avis erreur\" id=\"brut-refus\">"_html << cat.texte << "</p>"_html;
    Reponse refus = page(c, noms.back(), h);
    refus.statut =
        cat.texte == codes::kEntrerCategorie ? http::status::not_found : statutDuRefus(cat.texte);
    co_return refus;
  }
  h << "<pre id=\"texte-brut\">"_html << cat.texte << "</pre>"_html;
  co_return page(c, noms.back(), h);
}

Tache<Reponse> Application::droits(Contexte& c, const std::vector<std::string>& noms) {
  const std::string chemin = cheminProtocole(noms, noms.size());
  const Resultat ls =
      co_await c.session->commande(codes::kLsDroit, std::vector<std::string>(1, chemin));
  if (!ls.ok()) co_return echecWiki(c, ls);
  const auto lignes = reponses::lireDroits(ls.texte);
  if (lignes.empty() && ls.texte.find(" : Droits :") == std::string::npos) {
    Reponse refus;
    refus.statut = statutDuRefus(ls.texte);
    refus.corps = pages::erreur(c.session.get(), "Droits",
                                ls.texte.starts_with("f#") ? ls.texte.substr(2) : ls.texte);
    co_return refus;
  }
  const std::string ici = adresseNoeud(kPrefixeDroits, noms);
  Html h;
  h << pages::filAriane(noms) << "<h1>Droits des éléments</h1>"_html;
  h << "<p class=\"legende\">e : écrire, l : lire, s : supprimer ; u : le propriétaire, g : son "
       "groupe, o : les autres.</p><div class=\"defilant\"><table id=\"droits\"><thead><tr>"
       "<th>Élément</th><th>Propriétaire</th>"_html;
  for (auto nom : reponses::kNomsDroits) h << "<th>"_html << nom << "</th>"_html;
  h << "<th></th></tr></thead><tbody>"_html;
  for (const auto& ligne : lignes) {
    const bool categorie = ligne.marque == '+';
    const std::string formulaire = "droits-" + std::to_string(&ligne - lignes.data());
    h << "<tr class=\"droit\"><td>"_html << (categorie ? "+ " : "") << ligne.nom << "</td><td>"_html
      << ligne.proprietaire << "</td>"_html;
    for (std::size_t i = 0; i < reponses::kNombreDroits; ++i) {
      h << "<td><input type=\"checkbox\" form=\""_html << formulaire << "\" name=\""_html
        << reponses::kNomsDroits[i] << "\" value=\"1\" aria-label=\""_html
        << reponses::kNomsDroits[i] << "\""_html << (ligne.drapeaux[i] ? " checked"_html : ""_html)
        << "></td>"_html;
    }
    Html attributs;
    attributs << "class=\"form-droits\" id=\""_html << formulaire << "\""_html;
    h << "<td>"_html
      << debutFormulaire(*c.session, categorie ? "/action/mdCatD" : "/action/mdArtD", attributs,
                         ici)
      << pages::champCache("chemin", chemin) << pages::champCache("nom", ligne.nom)
      << "<button type=\"submit\">Appliquer</button></form></td></tr>"_html;
  }
  h << "</tbody></table></div>"_html;
  co_return page(c, "Droits", h);
}

Reponse Application::nouvelArticle(Contexte& c, const std::vector<std::string>& noms) {
  // The name of a form given back, else the one a link to a missing page names.
  std::string nom = c.session->saisie("mkArt", "nom");
  if (nom.empty()) nom = champ(c.champs, "nom");
  Html h;
  h << pages::filAriane(noms) << "<h1>Nouvel article</h1>"_html
    << debutFormulaire(*c.session, "/action/mkArt", "id=\"form-mkart\""_html,
                       adresseNoeud(kPrefixeWiki, noms))
    << pages::champCache("chemin", cheminProtocole(noms, noms.size()))
    << "<label for=\"mkart-nom\">Nom</label><input id=\"mkart-nom\" name=\"nom\" required "
       "value=\""_html
    << nom
    << "\"><label for=\"mkart-texte\">Texte (Markdown)</label><textarea id=\"mkart-texte\" "
       "name=\"texte\" rows=\"18\">"_html
    << c.session->saisie("mkArt", "texte")
    << "</textarea><button type=\"submit\">Créer l'article</button></form>"_html;
  return page(c, "Nouvel article", h);
}

Tache<Reponse> Application::ouvrirEdition(Contexte& c, const std::vector<std::string>& noms) {
  SessionWeb& s = *c.session;
  auto edition = s.editionDe(noms);
  std::string refus;
  if (!edition) {
    // The read right first: a writer who may not read edits in an empty text area.
    bool lu = false;
    const Resultat cat =
        co_await s.lireArticle(cheminProtocole(noms, noms.size() - 1), noms.back(), &lu);
    if (!cat.ok()) co_return echecWiki(c, cat);
    edition = co_await s.ouvrirEdition(noms, &refus);
    if (edition && !lu) {
      edition->texte.clear();
      edition->lisible = false;
    }
    // A text handed back after a failed save comes back into the new edit.
    if (edition && c.champs.contains("texte")) {
      edition->texte = sansRetoursChariot(champ(c.champs, "texte"));
    }
  }
  if (!edition) {
    Html h;
    h << pages::filAriane(noms) << "<h1>Modifier "_html << noms.back() << "</h1>"_html;
    Reponse r;
    if (refus.find(codes::kEnCoursDeModification) != std::string::npos) {
      h << "<p id=\"verrou\" class=\"avis erreur\">"_html << refus << "</p>"_html;
    } else {
      h << "<p class=\"avis erreur\" id=\"edition-refus\">"_html << refus << "</p>"_html;
    }
    // A text handed back stays in the page while the article cannot be opened.
    if (c.champs.contains("texte")) {
      h << "<label for=\"texte-rendu\">Votre texte (non enregistré)</label><textarea "
           "id=\"texte-rendu\" readonly rows=\"18\">"_html
        << champ(c.champs, "texte") << "</textarea>"_html;
    }
    h << "<p>"_html << lienNoeud(noms, kPrefixeWiki, "lien-retour", "Retour à l'article")
      << "</p>"_html;
    r = page(c, "Modification impossible", h);
    r.statut = refus == kInjoignable || refus == kSansReponse ||
                       refus.find(codes::kServeurComplet) != std::string::npos
                   ? http::status::service_unavailable
                   : statutDuRefus(refus);
    co_return r;
  }
  co_return vers(c, adresseNoeud(kPrefixeEdition, noms) + "?edition=" + edition->id);
}

Reponse Application::pageEdition(Contexte& c, const std::vector<std::string>& noms) {
  SessionWeb& s = *c.session;
  auto edition = s.edition(champ(c.champs, "edition"));
  Html h;
  h << pages::filAriane(noms) << "<h1>Modifier "_html << noms.back() << "</h1>"_html;
  if (!edition || edition->noms != noms || !edition->connexion->ouverte()) {
    // No edit of this page open: offered, not taken (a GET changes nothing).
    h << "<p id=\"edition-fermee\">Aucune modification de cet article n'est ouverte sur cette "
         "page. L'ouvrir verrouille l'article pour les autres jusqu'à l'enregistrement.</p>"_html
      << boutonModifier(s, noms, "id=\"edition-ouvrir\""_html, "Modifier l'article") << "<p>"_html
      << lienNoeud(noms, kPrefixeWiki, "lien-retour", "Retour à l'article") << "</p>"_html;
    return page(c, "Modifier", h);
  }
  const std::string ici = adresseNoeud(kPrefixeWiki, noms);
  if (!edition->lisible) {
    h << "<p id=\"edition-sans-lecture\" class=\"avis\">Vous pouvez modifier cet article mais "
         "pas le lire : son texte n'est pas montré, ce que vous enregistrez le remplace.</p>"_html;
  }
  h << debutFormulaire(s, adresseNoeud(kPrefixeEdition, noms), "id=\"form-edition\""_html, "")
    << pages::champCache("edition", edition->id)
    << "<label for=\"texte-edition\">Texte (Markdown)</label><textarea id=\"texte-edition\" "
       "name=\"texte\" rows=\"22\">"_html
    << edition->texte
    << "</textarea><button id=\"edition-enregistrer\" type=\"submit\">Enregistrer</button></form>"_html
    << debutFormulaire(s, "/edition-fin", "id=\"form-edition-fin\""_html, ici)
    << pages::champCache("edition", edition->id)
    << "<button id=\"edition-annuler\" type=\"submit\">Annuler</button></form>"
       "<p class=\"legende\">L'article reste verrouillé pour les autres tant que cette page est "
       "ouverte.</p>"_html;
  return page(c, "Modifier", h);
}

Reponse Application::texteRendu(Contexte& c, const std::vector<std::string>& noms,
                                const std::string& texte, std::string_view raison) {
  Html h;
  h << pages::filAriane(noms) << "<p class=\"avis erreur\" id=\"edition-perdue\">"_html << raison
    << " Votre texte n'a pas été enregistré ; le voici, pour le reprendre :</p>"_html
    << debutFormulaire(*c.session, adresseNoeud(kPrefixeEdition, noms),
                       "id=\"form-reprendre\""_html, "")
    << pages::champCache("ouvrir", "1")
    << "<textarea id=\"texte-rendu\" name=\"texte\" rows=\"18\">"_html << texte
    << "</textarea><button type=\"submit\" id=\"edition-reprendre\">Modifier de nouveau avec ce "
       "texte</button></form>"_html;
  Reponse r = page(c, "Modification non enregistrée", h);
  r.statut = http::status::conflict;
  return r;
}

Tache<Reponse> Application::enregistrerEdition(Contexte& c, const std::vector<std::string>& noms) {
  const std::string texte = sansRetoursChariot(champ(c.champs, "texte"));
  auto edition = c.session->edition(champ(c.champs, "edition"));
  if (!edition || edition->noms != noms) {
    co_return texteRendu(c, noms, texte,
                         "La modification a pris fin (page quittée ou délai dépassé).");
  }
  const Resultat fin = co_await c.session->enregistrerEdition(edition->id, texte);
  // Anything but the server's confirmation hands the text back: nothing is lost.
  if (!fin.ok() || !phrases::estSucces(codes::kMdArt, fin.texte)) {
    co_return texteRendu(c, noms, texte,
                         fin.ok() && !fin.texte.empty() ? fin.texte : std::string(kSansReponse));
  }
  c.session->ajouterAvis(fin.texte, false);
  co_return vers(c, adresseNoeud(kPrefixeWiki, noms));
}

Reponse Application::finirEdition(Contexte& c) {
  c.session->finirEdition(champ(c.champs, "edition"));
  c.session->ajouterAvis("Modification abandonnée.", false);
  return vers(c, champ(c.champs, std::string(pages::kChampRetour)));
}

Tache<Reponse> Application::action(Contexte& c, std::string_view commande) {
  SessionWeb& s = *c.session;
  const std::string retour = champ(c.champs, std::string(pages::kChampRetour));
  const std::string ailleurs = estAdresseLocale(retour) ? retour : "/";
  // Where a refusal leads back to, the form's text kept there.
  auto refuser = [&](std::string raison) {
    s.ajouterAvis(std::move(raison), true);
    Champs saisie = c.champs;
    saisie.erase(std::string(pages::kChampJeton));
    s.garderSaisie(std::string(commande), std::move(saisie));
    // An article not created: its text goes back into the new-article form.
    if (commande == "mkArt") {
      return vers(c, adresseNoeud(kPrefixeNouvelArticle,
                                  nomsDuChemin(champ(c.champs, "chemin"), s.racine())));
    }
    return vers(c, ailleurs);
  };
  for (const auto& [nom, valeur] : c.champs) {
    if (nom != "texte" && !estChampSur(valeur)) co_return refuser(std::string(kChampInterdit));
  }
  // Removing a category that holds elements removes them too: asked once more.
  if (commande == "rmCat" && champ(c.champs, "confirmer") != "oui") {
    co_return co_await confirmationSuppression(c);
  }
  Resultat resultat;
  int code = -1;
  if (commande == "mkArt") {
    code = codes::kMkArt;
    resultat = co_await s.creerArticle(champ(c.champs, "chemin"), champ(c.champs, "nom"),
                                       sansRetoursChariot(champ(c.champs, "texte")));
  } else if (commande == "mdCatD" || commande == "mdArtD") {
    std::vector<std::string> champs = {champ(c.champs, "chemin"), champ(c.champs, "nom")};
    for (auto drapeau : reponses::kNomsDroits) {
      champs.push_back(champ(c.champs, std::string(drapeau)) == "1" ? "1" : "0");
    }
    code = commande == "mdCatD" ? codes::kMdCatD : codes::kMdArtD;
    resultat = co_await s.commande(code, std::move(champs));
  } else if ((commande == "reboot" || commande == "crash") && s.administrateur()) {
    if (champ(c.champs, "confirmer") != "oui") co_return vers(c, "/admin/" + std::string(commande));
    resultat = co_await s.commandeSansReponse(commande == "crash" ? codes::kCrash : codes::kReboot);
    if (resultat.texte.empty()) resultat.texte = kArretServeur;
  } else {
    const auto trouvee = std::find_if(actions().begin(), actions().end(),
                                      [&](const Action& a) { return a.nom == commande; });
    if (trouvee == actions().end()) {
      Reponse r;
      r.statut = http::status::not_found;
      r.corps = pages::erreur(c.session.get(), "Commande inconnue", "Cette commande n'existe pas.");
      co_return r;
    }
    std::vector<std::string> champs;
    for (const auto& nomChamp : trouvee->champs) champs.push_back(champ(c.champs, nomChamp));
    if (commande == "send" && !estChampSur(champs[1]))
      co_return refuser(std::string(kChampInterdit));
    code = trouvee->code;
    resultat = co_await s.commande(code, std::move(champs));
    if (resultat.ok() && trouvee->changeLeGroupe) co_await s.actualiserGroupe();
  }
  if (resultat.etat == Resultat::Etat::kRefusee) co_return refuser(resultat.texte);
  if (!resultat.ok()) co_return echecWiki(c, resultat);
  // The server's reply in the browser's words (the wire's own are for terminal users).
  const std::string dit = resultat.texte == kArretServeur
                              ? resultat.texte
                              : phrases::pourNavigateur(code, resultat.texte).texte;
  if (resultat.texte != kArretServeur && !phrases::estSucces(code, resultat.texte)) {
    co_return refuser(dit);
  }
  s.ajouterAvis(dit, false);
  co_return vers(c, ailleurs);
}

Tache<Reponse> Application::recherche(Contexte& c) {
  SessionWeb& s = *c.session;
  std::string chemin = champ(c.champs, "chemin");
  if (chemin.empty()) chemin = s.racine();
  const std::string nom = champ(c.champs, "nom");
  const bool sous = champ(c.champs, "sous") == "1";
  Html h;
  h << "<h1>Recherche</h1><form method=\"get\" action=\"/recherche\" id=\"form-recherche\">"
       "<label for=\"recherche-nom\">Nom exact</label><input id=\"recherche-nom\" name=\"nom\" "
       "required value=\""_html
    << nom
    << "\"><label for=\"recherche-chemin\">Dans</label><input id=\"recherche-chemin\" "
       "name=\"chemin\" value=\""_html
    << chemin << "\"><label><input type=\"checkbox\" name=\"sous\" value=\"1\""_html
    << (sous || nom.empty() ? " checked"_html : ""_html)
    << "> et ses sous-catégories</label><button type=\"submit\">Chercher</button></form>"_html;
  if (!nom.empty()) {
    if (!estChampSur(nom) || !estChampSur(chemin)) {
      h << "<p class=\"avis erreur\">"_html << kChampInterdit << "</p>"_html;
    } else {
      std::vector<std::string> champs = {chemin, nom};
      const Resultat r =
          co_await s.commande(sous ? codes::kFindR : codes::kFind, std::move(champs));
      if (!r.ok()) co_return echecWiki(c, r);
      const auto trouves = reponses::entre(r.texte, "[ ", " ]");
      if (trouves.empty() && r.texte.find(" non trouvé dans ") == std::string::npos) {
        // No such category to search (or not one): a refusal, not an empty result.
        h << "<p id=\"aucun-resultat\" class=\"avis erreur\">"_html << r.texte << "</p>"_html;
        Reponse refus = page(c, "Recherche", h);
        refus.statut = r.texte.find("pas le droit") != std::string::npos ? http::status::forbidden
                                                                         : http::status::not_found;
        co_return refus;
      }
      if (trouves.empty()) {
        h << "<p id=\"aucun-resultat\">"_html << r.texte << "</p>"_html;
      } else {
        h << "<ul id=\"resultats\">"_html;
        for (const auto& t : trouves) {
          h << "<li><a href=\""_html << adresseNoeud(kPrefixeWiki, nomsDuChemin(t, s.racine()))
            << "\">"_html << t << "</a></li>"_html;
        }
        h << "</ul>"_html;
      }
    }
  }
  co_return page(c, "Recherche", h);
}

Tache<Reponse> Application::connectes(Contexte& c) {
  const Resultat r = co_await c.session->commande(codes::kWho);
  if (!r.ok()) co_return echecWiki(c, r);
  Html h;
  h << "<h1>Utilisateurs connectés</h1><ul id=\"connectes\">"_html;
  for (const auto& nom : reponses::entre(r.texte, "[ ", " ]"))
    h << "<li>"_html << nom << "</li>"_html;
  h << "</ul>"_html
    << debutFormulaire(*c.session, "/action/bannir", "id=\"form-bannir\""_html, "/connectes")
    << "<label for=\"bannir-nom\">Dénoncer un utilisateur</label><input id=\"bannir-nom\" "
       "name=\"nom\" required value=\""_html
    << c.session->saisie("bannir", "nom")
    << "\"><button type=\"submit\">Dénoncer</button></form>"_html;
  co_return page(c, "Connectés", h);
}

Tache<Reponse> Application::groupes(Contexte& c) {
  SessionWeb& s = *c.session;
  const Resultat liste = co_await s.commande(codes::kLsGroupe);
  if (!liste.ok()) co_return echecWiki(c, liste);
  const Resultat mien = co_await s.commande(codes::kLsMonGroupe);
  if (!mien.ok()) co_return echecWiki(c, mien);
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
  for (const auto& g : reponses::entre(liste.texte, "[", "]"))
    h << "<li>"_html << g << "</li>"_html;
  h << "</ul><h2>Mon groupe</h2><pre id=\"mon-groupe\">"_html << mien.texte << "</pre>"_html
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
  co_return page(c, "Groupes", h);
}

Reponse Application::messages(Contexte& c) {
  SessionWeb& s = *c.session;
  Html h;
  h << "<h1>Messages</h1><ul id=\"messages\">"_html;
  for (const MessageRecu& m : s.messages()) {
    h << "<li class=\"message\">"_html << m.texte << "</li>"_html;
  }
  h << "</ul>"_html;
  if (s.messages().empty()) h << "<p>Aucun message non lu.</p>"_html;
  h << "<h2>Envoyer un message</h2>"_html
    << debutFormulaire(s, "/action/send", "id=\"form-send\""_html, "/messages")
    << "<label for=\"send-destinataire\">À</label><input id=\"send-destinataire\" "
       "name=\"destinataire\" required value=\""_html
    << s.saisie("send", "destinataire")
    << "\"><label for=\"send-texte\">Message</label><textarea id=\"send-texte\" name=\"texte\" "
       "rows=\"3\" required data-taille-max=\""_html
    << std::to_string(tailleMaxMessage("")) << "\" aria-describedby=\"send-reste\">"_html
    << s.saisie("send", "texte")
    << "</textarea><p id=\"send-reste\" class=\"legende\" aria-live=\"polite\">Au plus "_html
    << std::to_string(tailleMaxMessage(""))
    << " octets, moins le nom du destinataire (un "
       "caractère accentué en compte deux).</p><button type=\"submit\">Envoyer</button></form>"_html;
  return page(c, "Messages", h);
}

Reponse Application::messagesLus(Contexte& c) {
  const std::string jusqua = champ(c.champs, "jusqua");
  std::uint64_t id = 0;
  for (char ch : jusqua) {
    if (ch < '0' || ch > '9' || id > (UINT64_MAX / 10 - 9)) break;
    id = id * 10 + static_cast<std::uint64_t>(ch - '0');
  }
  c.session->marquerLus(id);
  return vers(c, champ(c.champs, std::string(pages::kChampRetour)));
}

Tache<Reponse> Application::administration(Contexte& c) {
  SessionWeb& s = *c.session;
  const Resultat textes = co_await s.commande(codes::kLsTextes);
  if (!textes.ok()) co_return echecWiki(c, textes);
  if (!reponses::estListeDenonces(textes.texte)) {
    Reponse r;
    r.statut = http::status::forbidden;
    r.corps = pages::erreur(c.session.get(), "Administration", textes.texte);
    co_return r;
  }
  const Resultat groupes = co_await s.commande(codes::kLsMonGroupe);
  if (!groupes.ok()) co_return echecWiki(c, groupes);
  constexpr std::string_view kIci = "/admin";
  Html h;
  h << "<h1>Administration</h1><h2>Articles dénoncés</h2><ul id=\"articles-denonces\">"_html;
  for (const auto& chemin : reponses::entre(textes.texte, "[ ", " ]")) {
    const std::size_t barre = chemin.rfind('/');
    const std::string categorie = barre == std::string::npos ? s.racine() : chemin.substr(0, barre);
    const std::string nom = barre == std::string::npos ? chemin : chemin.substr(barre + 1);
    h << "<li><a href=\""_html << adresseNoeud(kPrefixeWiki, nomsDuChemin(chemin, s.racine()))
      << "\">"_html << chemin << "</a> "_html
      << debutFormulaire(s, "/action/debanTextes", "class=\"form-debanTextes\""_html, kIci)
      << pages::champCache("chemin", categorie) << pages::champCache("nom", nom)
      << "<button type=\"submit\">Lever la dénonciation</button></form>"_html
      << debutFormulaire(s, "/action/rmArt", "class=\"form-supprimer\""_html, kIci)
      << pages::champCache("chemin", categorie) << pages::champCache("nom", nom)
      << "<button type=\"submit\" class=\"danger\">Supprimer l'article</button></form></li>"_html;
  }
  h << "</ul><h2>Utilisateurs dénoncés</h2><ul id=\"utilisateurs-denonces\">"_html;
  const auto listes = reponses::lireGroupes(groupes.texte);
  if (listes.size() >= 2) {
    for (const auto& nom : listes[1].enAttente) {
      h << "<li><span class=\"nom\">"_html << nom << "</span> "_html
        << debutFormulaire(s, "/action/accepter", "class=\"form-accepter\""_html, kIci)
        << pages::champCache("nom", nom)
        << "<button type=\"submit\" class=\"danger\">Bannir</button></form>"_html
        << debutFormulaire(s, "/action/debanUti", "class=\"form-debanUti\""_html, kIci)
        << pages::champCache("nom", nom)
        << "<button type=\"submit\">Libérer</button></form></li>"_html;
    }
  }
  h << "</ul><h2>Serveur</h2>"_html
    << debutFormulaire(s, "/action/enregistrer", "id=\"form-enregistrer\""_html, kIci)
    << "<button type=\"submit\">Enregistrer les données</button></form>"_html
    << debutFormulaire(s, "/action/sauvegarde", "id=\"form-sauvegarde\""_html, kIci)
    << "<button type=\"submit\">Sauvegarder</button></form>"_html
    << debutFormulaire(s, "/action/reboot", "id=\"form-reboot\""_html, kIci)
    << "<button type=\"submit\">Redémarrer le serveur</button></form>"
       "<p><a id=\"lien-crash\" href=\"/admin/crash\">Arrêter le serveur sans enregistrer…</a></p>"_html;
  co_return page(c, "Administration", h);
}

Reponse Application::confirmationArret(Contexte& c, bool crash) {
  Reponse r;
  if (!c.session->administrateur()) {
    r.statut = http::status::forbidden;
    r.corps = pages::erreur(c.session.get(), "Administration", codes::kSeulAdministrateur);
    return r;
  }
  Html h;
  if (crash) {
    h << "<h1>Arrêter le serveur sans enregistrer</h1><p class=\"avis erreur\">Tout ce qui n'a "
         "pas été enregistré sera perdu. Le serveur revient après environ une minute.</p>"_html
      << debutFormulaire(*c.session, "/action/crash", "id=\"form-crash\""_html, "/admin")
      << pages::champCache("confirmer", "oui")
      << "<button type=\"submit\" class=\"danger\">Confirmer l'arrêt</button></form>"_html;
  } else {
    h << "<h1>Redémarrer le serveur</h1><p class=\"avis erreur\">Le serveur enregistre tout puis "
         "redémarre : chacun perd sa connexion et ses modifications en cours, pendant environ une "
         "minute.</p>"_html
      << debutFormulaire(*c.session, "/action/reboot", "id=\"form-reboot-confirmer\""_html,
                         "/admin")
      << pages::champCache("confirmer", "oui")
      << "<button type=\"submit\" class=\"danger\">Confirmer le redémarrage</button></form>"_html;
  }
  h << "<p><a href=\"/admin\" id=\"lien-annuler\">Annuler</a></p>"_html;
  return page(c, crash ? "Arrêt" : "Redémarrage", h);
}

Tache<Reponse> Application::confirmationSuppression(Contexte& c) {
  SessionWeb& s = *c.session;
  const std::string chemin = champ(c.champs, "chemin");
  const std::string nom = champ(c.champs, "nom");
  const std::string retour = champ(c.champs, std::string(pages::kChampRetour));
  const Resultat ls =
      co_await s.commande(codes::kLs, std::vector<std::string>(1, chemin + "/" + nom));
  if (ls.etat == Resultat::Etat::kRefusee || !ls.ok()) {
    if (ls.etat != Resultat::Etat::kRefusee) co_return echecWiki(c, ls);
    s.ajouterAvis(ls.texte, true);
    co_return vers(c, estAdresseLocale(retour) ? retour : "/");
  }
  const auto elements = reponses::lireListe(ls.texte);
  if (!elements || elements->empty()) {
    // Empty (or not a category the user may list: the server's refusal says why): at once.
    c.champs["confirmer"] = "oui";
    co_return co_await action(c, "rmCat");
  }
  Html h;
  h << "<h1>Supprimer la catégorie "_html << nom
    << " ?</h1><p class=\"avis erreur\">Elle contient "_html << std::to_string(elements->size())
    << (elements->size() == 1 ? " élément, supprimé avec elle :"_html
                              : " éléments, supprimés avec elle :"_html)
    << "</p><ul id=\"suppression-elements\">"_html;
  for (const auto& e : *elements) h << "<li>"_html << e.nom << "</li>"_html;
  h << "</ul><p id=\"suppression-corbeille\">La catégorie et son contenu vont dans la "
       "corbeille, d'où ils peuvent être rétablis.</p>"_html
    << debutFormulaire(s, "/action/rmCat", "id=\"form-rmcat-confirmer\""_html,
                       estAdresseLocale(retour) ? retour : "/")
    << pages::champCache("chemin", chemin) << pages::champCache("nom", nom)
    << pages::champCache("confirmer", "oui")
    << "<button type=\"submit\" class=\"danger\">Supprimer la catégorie et son contenu</button>"
       "</form><p><a id=\"lien-annuler\" href=\""_html
    << (estAdresseLocale(retour) ? retour : std::string("/")) << "\">Annuler</a></p>"_html;
  co_return page(c, "Supprimer " + nom, h);
}

Reponse Application::flux(Contexte& c) {
  Reponse r;
  r.flux = c.session;
  const std::string depuis = champ(c.champs, "depuis");
  for (char ch : depuis) {
    if (ch < '0' || ch > '9' || r.depuis > (UINT64_MAX / 10 - 9)) break;
    r.depuis = r.depuis * 10 + static_cast<std::uint64_t>(ch - '0');
  }
  r.editionSuivie = c.session->edition(champ(c.champs, "edition"));
  return r;
}

Reponse Application::statique(std::string_view chemin) {
  Reponse r;
  r.enCache = true;
  if (chemin == "/statique/wiki.css") {
    r.type = "text/css; charset=utf-8";
    r.corps = statiques::kFeuilleDeStyle;
  } else if (chemin == "/statique/direct.js") {
    r.type = "text/javascript; charset=utf-8";
    r.corps = statiques::kScriptDirect;
  } else {
    r.statut = http::status::not_found;
    r.type = "text/plain; charset=utf-8";
    r.corps = "introuvable";
    r.enCache = false;
  }
  return r;
}

// The history, the differences, the recent changes and the search in the texts.

namespace {

// The address of a page of the article with its query ("?n=3").
std::string adresseAvec(std::string_view prefixe, const std::vector<std::string>& noms,
                        std::string_view requete) {
  return adresseNoeud(prefixe, noms) + "?" + std::string(requete);
}

// Revisions listed on one page of an article's history: an article edited every day for
// years keeps a page that loads at once on a phone.
constexpr std::size_t kRevisionsParPage = 100;

// The page "?page=K" asks for (1, the newest revisions, when absent or not a number),
// brought within the `pages` there are.
std::size_t pageDemandee(const std::string& texte, std::size_t pages) {
  std::size_t page = 0;
  const auto [fin, erreur] = std::from_chars(texte.data(), texte.data() + texte.size(), page);
  if (erreur != std::errc() || fin != texte.data() + texte.size() || page == 0) page = 1;
  return std::min(page, std::max<std::size_t>(pages, 1));
}

// The two revision pickers of the differences form, `a` and `b` chosen.
Html formulaireDiff(const std::vector<std::string>& noms,
                    const std::vector<revisions::Revision>& liste, std::string_view a,
                    std::string_view b) {
  auto choix = [&](std::string_view nom, std::string_view legende, std::string_view retenu) {
    Html h;
    h << "<label>"_html << legende << " <select name=\""_html << nom << "\" id=\"diff-"_html << nom
      << "\">"_html;
    for (const auto& r : liste) {
      h << "<option value=\""_html << r.numero << "\""_html
        << (r.numero == retenu ? " selected"_html : ""_html) << ">"_html << r.numero << " — "_html
        << r.date << " — "_html << r.auteur << "</option>"_html;
    }
    h << "</select></label>"_html;
    return h;
  };
  Html h;
  h << "<form method=\"get\" action=\""_html << adresseNoeud(kPrefixeDiff, noms)
    << "\" id=\"form-diff\">"_html << choix("a", "De la révision", a)
    << choix("b", "à la révision", b)
    << "<button type=\"submit\" id=\"diff-comparer\">Comparer</button></form>"_html;
  return h;
}

}  // namespace

Tache<Reponse> Application::historique(Contexte& c, const std::vector<std::string>& noms) {
  SessionWeb& s = *c.session;
  const std::string categorie = cheminProtocole(noms, noms.size() - 1);
  bool lu = false;
  std::vector<std::string> champs = {categorie, noms.back()};
  const Resultat r = co_await s.lireTexte(codes::kHistorique, std::move(champs), &lu);
  if (!r.ok()) co_return echecWiki(c, r);
  if (!lu) {
    Reponse refus;
    refus.statut = r.texte == codes::kArticleNonTrouve || r.texte == codes::kEntrerCategorie
                       ? http::status::not_found
                       : http::status::forbidden;
    refus.corps = pages::erreur(c.session.get(), "Historique", r.texte);
    co_return refus;
  }
  const auto tout = revisions::lireHistorique(r.texte);
  const std::size_t pages = (tout.size() + kRevisionsParPage - 1) / kRevisionsParPage;
  const std::size_t numeroPage = pageDemandee(champ(c.champs, "page"), pages);
  const std::size_t debut = (numeroPage - 1) * kRevisionsParPage;
  const std::vector<revisions::Revision> liste(
      tout.begin() + static_cast<std::ptrdiff_t>(std::min(debut, tout.size())),
      tout.begin() + static_cast<std::ptrdiff_t>(std::min(debut + kRevisionsParPage, tout.size())));
  const std::string ici =
      numeroPage == 1 ? adresseNoeud(kPrefixeHistorique, noms)
                      : adresseAvec(kPrefixeHistorique, noms, "page=" + std::to_string(numeroPage));
  Html h;
  h << pages::filAriane(noms) << "<h1>Historique de "_html << noms.back()
    << "</h1><p class=\"outils-article\">"_html
    << lienNoeud(noms, kPrefixeWiki, "lien-article", "Retour à l'article") << "</p>"_html;
  if (liste.size() >= 2) {
    h << formulaireDiff(noms, liste, liste[1].numero, liste[0].numero);
  }
  // Newer and older pages, when the history does not fit in one.
  Html navigation;
  if (pages > 1) {
    navigation << "<nav class=\"pages-revisions\">"_html;
    if (numeroPage > 1) {
      navigation << "<a class=\"revisions-recentes\" href=\""_html
                 << adresseAvec(kPrefixeHistorique, noms, "page=" + std::to_string(numeroPage - 1))
                 << "\">« Plus récentes</a> "_html;
    }
    navigation << "<span class=\"revisions-page\">Page "_html << std::to_string(numeroPage)
               << " sur "_html << std::to_string(pages) << "</span>"_html;
    if (numeroPage < pages) {
      navigation << " <a class=\"revisions-anciennes\" href=\""_html
                 << adresseAvec(kPrefixeHistorique, noms, "page=" + std::to_string(numeroPage + 1))
                 << "\">Plus anciennes »</a>"_html;
    }
    navigation << "</nav>"_html;
  }
  h << navigation << "<ul id=\"revisions\">"_html;
  for (std::size_t i = 0; i < liste.size(); ++i) {
    const auto& rev = liste[i];
    h << "<li class=\"revision\"><a class=\"lien-revision\" href=\""_html
      << adresseAvec(kPrefixeRevision, noms, "n=" + rev.numero) << "\">Révision "_html << rev.numero
      << "</a> <span class=\"date\">"_html << rev.date << "</span> <span class=\"auteur\">"_html
      << rev.auteur << "</span> <span class=\"taille\">"_html << rev.taille
      << " octets</span>"_html;
    if (debut + i == 0) {
      h << " <span class=\"actuelle\">actuelle</span>"_html;
    } else {
      h << debutFormulaire(s, "/action/restaurer", "class=\"form-restaurer\""_html, ici)
        << pages::champCache("chemin", categorie) << pages::champCache("nom", noms.back())
        << pages::champCache("numero", rev.numero)
        << "<button type=\"submit\">Restaurer</button></form>"_html;
    }
    h << "</li>"_html;
  }
  h << "</ul>"_html << navigation;
  co_return page(c, "Historique de " + noms.back(), h);
}

Tache<Reponse> Application::revision(Contexte& c, const std::vector<std::string>& noms) {
  SessionWeb& s = *c.session;
  const std::string categorie = cheminProtocole(noms, noms.size() - 1);
  const std::string numero = champ(c.champs, "n");
  Html h;
  h << pages::filAriane(noms) << "<h1>"_html << noms.back() << " — révision "_html << numero
    << "</h1><p class=\"outils-article\">"_html
    << lienNoeud(noms, kPrefixeHistorique, "lien-historique", "Historique") << " · "_html
    << lienNoeud(noms, kPrefixeWiki, "lien-article", "Version actuelle") << "</p>"_html;
  if (!revisions::estNumero(numero)) {
    h << "<p class=\"avis erreur\" id=\"revision-refus\">"_html << codes::kRevisionIntrouvable
      << "</p>"_html;
    Reponse refus = page(c, "Révision", h);
    refus.statut = http::status::not_found;
    co_return refus;
  }
  bool lu = false;
  std::vector<std::string> champs = {categorie, noms.back(), numero};
  const Resultat r = co_await s.lireTexte(codes::kCatRevision, std::move(champs), &lu);
  if (!r.ok()) co_return echecWiki(c, r);
  if (!lu) {
    h << "<p class=\"avis erreur\" id=\"revision-refus\">"_html << r.texte << "</p>"_html;
    Reponse refus = page(c, "Révision", h);
    refus.statut = http::status::forbidden;
    if (r.texte == codes::kArticleNonTrouve || r.texte == codes::kRevisionIntrouvable)
      refus.statut = http::status::not_found;
    co_return refus;
  }
  h << "<article id=\"revision-corps\">"_html
    << Html::markdown(r.texte, std::vector<std::string>(noms.begin(), noms.end() - 1), Resolveur())
           .html
    << "</article><details><summary>Texte brut</summary><pre id=\"texte-revision\">"_html << r.texte
    << "</pre></details>"_html
    << debutFormulaire(s, "/action/restaurer", "id=\"form-restaurer\""_html,
                       adresseNoeud(kPrefixeHistorique, noms))
    << pages::champCache("chemin", categorie) << pages::champCache("nom", noms.back())
    << pages::champCache("numero", numero)
    << "<button type=\"submit\">Restaurer cette révision</button></form>"_html;
  co_return page(c, noms.back() + " — révision " + numero, h);
}

Tache<Reponse> Application::difference(Contexte& c, const std::vector<std::string>& noms) {
  SessionWeb& s = *c.session;
  const std::string categorie = cheminProtocole(noms, noms.size() - 1);
  std::string a = champ(c.champs, "a");
  std::string b = champ(c.champs, "b");
  bool lu = false;
  std::vector<std::string> champs = {categorie, noms.back()};
  const Resultat liste = co_await s.lireTexte(codes::kHistorique, std::move(champs), &lu);
  // Without revisions given: the last edit (where an edit's follow notice leads).
  if (lu && a.empty() && b.empty()) {
    const auto recentes = revisions::lireHistorique(liste.texte);
    if (recentes.size() >= 2) {
      b = recentes[0].numero;
      a = recentes[1].numero;
    }
  }
  if (!liste.ok()) co_return echecWiki(c, liste);
  if (!lu) {
    Reponse refus;
    refus.statut =
        liste.texte == codes::kArticleNonTrouve ? http::status::not_found : http::status::forbidden;
    refus.corps = pages::erreur(c.session.get(), "Différences", liste.texte);
    co_return refus;
  }
  Html h;
  h << pages::filAriane(noms) << "<h1>Différences de "_html << noms.back()
    << "</h1><p class=\"outils-article\">"_html
    << lienNoeud(noms, kPrefixeHistorique, "lien-historique", "Historique") << " · "_html
    << lienNoeud(noms, kPrefixeWiki, "lien-article", "Version actuelle") << "</p>"_html
    << formulaireDiff(noms, revisions::lireHistorique(liste.texte), a, b);
  if (!revisions::estNumero(a) || !revisions::estNumero(b)) {
    h << "<p class=\"avis erreur\" id=\"diff-refus\">"_html << codes::kRevisionIntrouvable
      << "</p>"_html;
    Reponse refus = page(c, "Différences", h);
    refus.statut = http::status::not_found;
    co_return refus;
  }
  champs = {categorie, noms.back(), a, b};
  const Resultat r = co_await s.lireTexte(codes::kDiff, std::move(champs), &lu);
  if (!r.ok()) co_return echecWiki(c, r);
  if (r.texte == codes::kAucuneDifference) {
    h << "<p id=\"aucune-difference\">"_html << r.texte << "</p>"_html;
  } else if (!lu) {
    h << "<p class=\"avis erreur\" id=\"diff-refus\">"_html << r.texte << "</p>"_html;
    Reponse refus = page(c, "Différences", h);
    refus.statut = statutDuRefus(r.texte);
    co_return refus;
  } else {
    h << "<p class=\"legende\">De la révision "_html << a << " à la révision "_html << b
      << "</p><div id=\"diff\" class=\"diff\">"_html;
    using Genre = revisions::LigneDiff::Genre;
    for (const auto& ligne : revisions::lireDiff(r.texte)) {
      h << (ligne.genre == Genre::kAjout     ? "<div class=\"ligne-diff diff-ajout\">"_html
            : ligne.genre == Genre::kRetrait ? "<div class=\"ligne-diff diff-retrait\">"_html
            : ligne.genre == Genre::kEntete  ? "<div class=\"ligne-diff diff-entete\">"_html
                                             : "<div class=\"ligne-diff diff-contexte\">"_html)
        << ligne.texte << "</div>"_html;
    }
    h << "</div>"_html;
  }
  co_return page(c, "Différences de " + noms.back(), h);
}

Tache<bool> Application::suit(Contexte& c, const std::string& chemin) {
  bool lu = false;
  const Resultat liste = co_await c.session->lireTexte(codes::kSuivis, {}, &lu);
  co_return liste.ok() && suivis::lireSuivis(liste.texte, lu).contains(chemin);
}

Tache<Reponse> Application::mesSuivis(Contexte& c) {
  bool lu = false;
  const Resultat liste = co_await c.session->lireTexte(codes::kSuivis, {}, &lu);
  if (!liste.ok()) co_return echecWiki(c, liste);
  co_return page(c, "Mes suivis", suivis::page(*c.session, suivis::lireSuivis(liste.texte, lu)));
}

Tache<Reponse> Application::modifications(Contexte& c) {
  SessionWeb& s = *c.session;
  // How many, brought within what the server serves (1 to 1000).
  std::string combien = champ(c.champs, "k");
  if (!revisions::estNumero(combien)) combien = "50";
  combien = std::to_string(std::clamp(std::stoi(combien), 1, 1000));
  bool lu = false;
  std::vector<std::string> champs = {combien};
  const Resultat r = co_await s.lireTexte(codes::kModifications, std::move(champs), &lu);
  if (!r.ok()) co_return echecWiki(c, r);
  const auto liste = revisions::lireModifications(lu ? r.texte : std::string());
  Html h;
  h << "<h1>Modifications récentes</h1>"_html;
  if (!lu) {
    h << "<p class=\"avis erreur\" id=\"modifications-refus\">"_html << r.texte << "</p>"_html;
    Reponse refus = page(c, "Modifications récentes", h);
    refus.statut = statutDuRefus(r.texte);
    co_return refus;
  }
  if (liste.empty()) {
    h << "<p id=\"aucune-modification\">Aucune modification récente.</p>"_html;
  } else {
    h << "<div class=\"defilant\"><table id=\"modifications\"><thead><tr><th>Date</th>"
         "<th>Auteur</th><th>Action</th><th>Élément</th></tr></thead><tbody>"_html;
    for (const auto& m : liste) {
      h << "<tr class=\"modification\"><td class=\"date\">"_html << m.date << "</td><td>"_html
        << m.auteur << "</td><td>"_html << m.action << "</td><td><a href=\""_html
        << adresseNoeud(kPrefixeWiki, nomsDuChemin(m.chemin, s.racine())) << "\">"_html << m.chemin
        << "</a></td></tr>"_html;
    }
    h << "</tbody></table></div>"_html;
  }
  co_return page(c, "Modifications récentes", h);
}

Tache<Reponse> Application::chercher(Contexte& c) {
  SessionWeb& s = *c.session;
  std::string chemin = champ(c.champs, "chemin");
  if (chemin.empty()) chemin = s.racine();
  const std::string mots = champ(c.champs, "mots");
  Html h;
  h << "<h1>Recherche dans les textes</h1><form method=\"get\" action=\"/chercher\" "
       "id=\"form-chercher-textes\"><label for=\"chercher-textes-mots\">Mots</label><input "
       "id=\"chercher-textes-mots\" name=\"mots\" required value=\""_html
    << mots
    << "\"><label for=\"chercher-textes-chemin\">Dans la catégorie (et ses "
       "sous-catégories)</label><input id=\"chercher-textes-chemin\" name=\"chemin\" value=\""_html
    << chemin << "\"><button type=\"submit\">Chercher</button></form>"_html;
  if (mots.empty()) co_return page(c, "Recherche dans les textes", h);
  if (!estChampSur(mots) || !estChampSur(chemin)) {
    h << "<p class=\"avis erreur\">"_html << kChampInterdit << "</p>"_html;
    co_return page(c, "Recherche dans les textes", h);
  }
  bool lu = false;
  std::vector<std::string> champs = {chemin, mots};
  Resultat r = co_await s.lireTexte(codes::kChercher, std::move(champs), &lu);
  if (!r.ok()) co_return echecWiki(c, r);
  // From an article's page the box names the article: search its category instead.
  if (!lu && r.texte == codes::kChercherDansFichier) {
    if (const std::size_t barre = chemin.rfind('/'); barre != std::string::npos) {
      chemin.resize(barre);
      champs = {chemin, mots};
      r = co_await s.lireTexte(codes::kChercher, std::move(champs), &lu);
      if (!r.ok()) co_return echecWiki(c, r);
    }
  }
  const auto trouves = revisions::lireResultats(lu ? r.texte : std::string());
  if (!lu && !r.texte.starts_with("Aucun article ne contient ")) {
    // A refusal (no such category, no right...), not an empty result.
    h << "<p id=\"aucun-resultat\" class=\"avis erreur\">"_html << r.texte << "</p>"_html;
    Reponse refus = page(c, "Recherche dans les textes", h);
    refus.statut = r.texte.find("pas le droit") != std::string::npos ||
                           r.texte.find("non trouv") != std::string::npos ||
                           r.texte.find("n'existe pas") != std::string::npos
                       ? statutDuRefus(r.texte)
                       : http::status::service_unavailable;
    co_return refus;
  }
  if (trouves.empty()) {
    h << "<p id=\"aucun-resultat\">"_html << (lu ? std::string("Aucun résultat.") : r.texte)
      << "</p>"_html;
  } else {
    h << "<ol id=\"resultats-textes\">"_html;
    for (const auto& t : trouves) {
      h << "<li class=\"resultat\"><a class=\"lien-resultat\" href=\""_html
        << adresseNoeud(kPrefixeWiki, nomsDuChemin(t.chemin, s.racine())) << "\">"_html << t.chemin
        << "</a><p class=\"extrait\">"_html << revisions::surligner(t.extrait) << "</p></li>"_html;
    }
    h << "</ol>"_html;
  }
  co_return page(c, "Recherche dans les textes", h);
}

// --- The trash, moves and the password -------------------------------------------------

Tache<Reponse> Application::corbeille(Contexte& c, const std::vector<std::string>& noms) {
  SessionWeb& s = *c.session;
  const std::string chemin = cheminProtocole(noms, noms.size());
  bool lu = false;
  const Resultat r =
      co_await s.lireTexte(codes::kCorbeille, std::vector<std::string>(1, chemin), &lu);
  if (!r.ok()) co_return echecWiki(c, r);
  const std::string ici = adresseNoeud(kPrefixeCorbeille, noms);
  Html h;
  h << pages::filAriane(noms) << "<h1>Corbeille de "_html << noms.back() << "</h1>"_html;
  if (!lu) {
    h << "<p class=\"avis erreur\" id=\"corbeille-refus\">"_html << r.texte << "</p>"_html;
    Reponse refus = page(c, "Corbeille", h);
    refus.statut = statutDuRefus(r.texte);
    co_return refus;
  }
  // The lines have the layout of the recent changes': date, remover, kind, path.
  const auto liste = r.texte == phrases::kCorbeilleVide ? std::vector<revisions::Modification>{}
                                                        : revisions::lireModifications(r.texte);
  h << "<p>Ce qui a été supprimé ici et en dessous ces derniers jours, le plus récent "
       "d'abord. Rétablir le remet tel qu'il était, avec son historique.</p>"_html;
  if (liste.empty()) {
    h << "<p id=\"corbeille-vide\">La corbeille est vide.</p>"_html;
  } else {
    h << "<div class=\"defilant\"><table id=\"corbeille\"><thead><tr><th>Date</th>"
         "<th>Supprimé par</th><th>Genre</th><th>Élément</th><th></th></tr></thead><tbody>"_html;
    for (const auto& e : liste) {
      const std::size_t barre = e.chemin.rfind('/');
      if (barre == std::string::npos) continue;
      h << "<tr class=\"supprime\"><td class=\"date\">"_html << e.date << "</td><td>"_html
        << e.auteur << "</td><td>"_html << e.action << "</td><td class=\"chemin\">"_html << e.chemin
        << "</td><td>"_html
        << debutFormulaire(s, "/action/retablir", "class=\"form-retablir\""_html, ici)
        << pages::champCache("chemin", e.chemin.substr(0, barre))
        << pages::champCache("nom", e.chemin.substr(barre + 1))
        << "<button type=\"submit\">Rétablir</button></form></td></tr>"_html;
    }
    h << "</tbody></table></div>"_html;
  }
  h << "<p>"_html << lienNoeud(noms, kPrefixeWiki, "lien-retour-categorie", "Retour à la catégorie")
    << "</p>"_html;
  co_return page(c, "Corbeille de " + noms.back(), h);
}

Tache<Reponse> Application::pageDeplacer(Contexte& c, const std::vector<std::string>& noms) {
  SessionWeb& s = *c.session;
  const std::string chemin = cheminProtocole(noms, noms.size());
  const std::string parent = cheminProtocole(noms, noms.size() - 1);
  // The categories, breadth first from the root (a bounded number), whose rights let the
  // user write: his own with the owner's flag, any with everybody's or the group's (the
  // listing does not name the owner's group: the server judges that one). The node and
  // what is below it are never offered.
  std::vector<std::string> proposees;
  if (parent != s.racine()) proposees.push_back(s.racine());
  std::vector<std::string> file = {s.racine()};
  for (std::size_t i = 0; i < file.size() && file.size() < kCategoriesProposeesMax; ++i) {
    const Resultat d = co_await s.commande(codes::kLsDroit, std::vector<std::string>(1, file[i]));
    if (!d.ok()) co_return echecWiki(c, d);
    for (const auto& e : reponses::lireDroits(d.texte)) {
      if (e.marque != '+') continue;
      std::string sous = file[i] + "/" + e.nom;
      if (sous == chemin) continue;
      const bool ecrire =
          (e.proprietaire == s.utilisateur() && e.drapeaux[0]) || e.drapeaux[3] || e.drapeaux[6];
      if (ecrire && sous != parent) proposees.push_back(sous);
      file.push_back(std::move(sous));
    }
  }
  const std::string retour = adresseNoeud(kPrefixeWiki, nomsDuChemin(parent, s.racine()));
  Html h;
  h << pages::filAriane(noms) << "<h1>Déplacer "_html << noms.back() << "</h1>"_html;
  if (proposees.empty()) {
    h << "<p id=\"deplacer-aucune\">Aucune autre catégorie ne vous est ouverte en "
         "écriture.</p>"_html;
  } else {
    h << debutFormulaire(s, "/action/deplacer", "id=\"form-deplacer\""_html, retour)
      << pages::champCache("chemin", parent) << pages::champCache("nom", noms.back())
      << "<label for=\"deplacer-destination\">Vers la catégorie</label><select "
         "id=\"deplacer-destination\" name=\"destination\" required>"_html;
    for (const auto& p : proposees) {
      h << "<option value=\""_html << p << "\">"_html << p << "</option>"_html;
    }
    h << "</select><button type=\"submit\" id=\"deplacer-envoyer\">Déplacer</button></form>"_html;
  }
  h << "<p><a id=\"lien-annuler\" href=\""_html << adresseNoeud(kPrefixeWiki, noms)
    << "\">Annuler</a></p>"_html;
  co_return page(c, "Déplacer " + noms.back(), h);
}

Reponse Application::pageMotDePasse(Contexte& c) {
  Html h;
  h << "<section class=\"connexion\"><h1>Changer de mot de passe</h1>"_html
    << debutFormulaire(*c.session, "/mot-de-passe", "id=\"form-mot-de-passe\""_html, "")
    << "<label for=\"mdp-ancien\">Mot de passe actuel</label><input id=\"mdp-ancien\" "
       "name=\"ancien\" type=\"password\" autocomplete=\"current-password\" required>"
       "<label for=\"mdp-nouveau\">Nouveau mot de passe</label><input id=\"mdp-nouveau\" "
       "name=\"nouveau\" type=\"password\" autocomplete=\"new-password\" required>"
       "<label for=\"mdp-confirmation\">Confirmation</label><input id=\"mdp-confirmation\" "
       "name=\"confirmation\" type=\"password\" autocomplete=\"new-password\" required>"
       "<button id=\"mdp-envoyer\" type=\"submit\">Changer</button></form></section>"_html;
  return page(c, "Changer de mot de passe", h);
}

Tache<Reponse> Application::changerMotDePasse(Contexte& c) {
  SessionWeb& s = *c.session;
  const std::string nouveau = champ(c.champs, "nouveau");
  if (nouveau.empty() || nouveau != champ(c.champs, "confirmation")) {
    s.ajouterAvis("Les deux saisies du nouveau mot de passe diffèrent, ou sont vides.", true);
    co_return vers(c, "/mot-de-passe");
  }
  const std::string digest = protocole::texteDigest(nouveau);
  // (Pushed one by one: GCC 12 cannot take an initializer list in a coroutine here.)
  std::vector<std::string> champs;
  champs.push_back(protocole::texteDigest(champ(c.champs, "ancien")));
  champs.push_back(digest);
  const Resultat r = co_await s.commande(codes::kMotDePasse, std::move(champs));
  if (r.etat != Resultat::Etat::kRefusee && !r.ok()) co_return echecWiki(c, r);
  const bool change = r.ok() && phrases::estSucces(codes::kMotDePasse, r.texte);
  if (change) s.compte()->changerDigest(digest);
  s.ajouterAvis(r.texte, !change);
  co_return vers(c, "/mot-de-passe");
}
