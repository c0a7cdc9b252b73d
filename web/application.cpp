#include "web/application.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <map>

#include "protocol/pages.h"
#include "protocol/phrases.h"
#include "protocol/protocole.h"
#include "web/codes.h"
#include "web/demandes.h"
#include "web/html.h"
#include "web/jetons.h"
#include "web/listesgroupes.h"
#include "web/pages.h"
#include "web/pagesliees.h"
#include "web/reponses.h"
#include "web/revisions.h"
#include "web/routes.h"
#include "web/statiques.h"
#include "web/suivis.h"
#include "web/surboucle.h"
#include "web/vuefichiers.h"
#include "web/vues/vues.h"

using pages::cheminProtocole;
using pages::debutFormulaire;
using pages::kPrefixeWiki;
using Noms = std::vector<std::string>;

namespace {

using vues::kChampInterdit;
using vues::kPrefixeAction;
using vues::kPrefixeBrut;
using vues::kPrefixeDiff;
using vues::kPrefixeDroits;
using vues::kPrefixeEdition;
using vues::kPrefixeHistorique;
using vues::kPrefixeNouvelArticle;
using vues::kPrefixeRevision;
using vues::nomsDuChemin;

constexpr std::string_view kPrefixeStatique = "/statique/";
using vues::kPrefixeCorbeille;
using vues::kPrefixeDeplacer;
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
constexpr std::string_view kPasLeDroit = "pas le droit";
constexpr std::string_view kMemeNom = "Le nouveau nom est celui qu'il a déjà.";
constexpr std::string_view kLectureSeule =
    "Sans compte, on peut lire le wiki mais rien y changer : connectez-vous d'abord.";
constexpr std::string_view kInviteRefuse =
    "La lecture sans compte est indisponible : le serveur du wiki refuse le compte invité.";
constexpr std::string_view kIdentificationRefusee = "Nom ou mot de passe incorrect.";
constexpr std::string_view kInscriptionRefusee =
    "Inscription refusée : ce nom est pris ou n'est pas permis.";

// The longest name typed that a refused sign-in gives back (a cookie holds it).
constexpr std::size_t kNomGardeMax = 200;
// The longest page a visitor asked for that the sign-in page leads back to.
constexpr std::size_t kRetourMax = 2000;

// The page a visitor sent to sign in asked for, to come back to once in: a GET's address
// and query, when it is a local one (web/ROUTES.md's rule for Location); empty otherwise.
std::string adresseDemandee(const Requete& requete) {
  if (requete.methode != http::verb::get) return {};
  std::string adresse = requete.chemin;
  if (!requete.requete.empty()) adresse += "?" + requete.requete;
  if (adresse == "/" || adresse.size() > kRetourMax || !estAdresseLocale(adresse)) return {};
  return adresse;
}

// The `retour` field of the sign-in forms and page, when it is a local address.
std::string retourDe(const Champs& champs) {
  auto trouve = champs.find("retour");
  if (trouve == champs.end() || trouve->second.size() > kRetourMax ||
      !estAdresseLocale(trouve->second)) {
    return {};
  }
  return trouve->second;
}

// The sign-in page, leading back to `retour` when there is one.
std::string adresseConnexion(const std::string& retour) {
  return retour.empty() ? std::string("/connexion")
                        : "/connexion?retour=" + encoderPourcent(retour);
}

// The server's refusals of a new name: shown as they are.
bool estRefusDeNom(std::string_view reponse) {
  return reponse.starts_with("Nom invalide") || reponse == "Ce nom est déjà pris.";
}

// An absent field reads as an empty string, so callers cannot tell it from a field sent empty.
// This suits checkboxes: browsers send nothing for an unticked one, and a test against "1" then
// fails as it should.
std::string champ(const Champs& champs, const std::string& nom) {
  const auto trouve = champs.find(nom);
  return trouve == champs.end() ? std::string() : trouve->second;
}

// Browsers send the line ends of a textarea as CR LF, while the wiki's texts are passed on with LF
// alone. The CR of such a pair is dropped, so "a\r\nb" becomes "a\nb". A CR that no LF follows is
// kept, including one that ends the text.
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
  // The browser's sentence of a success, "{1}" for the field `nom`, where the command's
  // own would mislead (the administrator bans through the acceptance into a group).
  std::string_view reussite = {};
  bool administrateur = false;  // refused before it is sent to anyone else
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
      {"bannirUti", codes::kAccepter, {"nom"}, false, "Le compte « {1} » est banni.", true},
      {"uQuitGrp", codes::kUQuitGrp, {"nom"}, true},
      {"quitGrp", codes::kQuitGrp, {}, true},
      {"debanTextes", codes::kDebanTextes, {"chemin", "nom"}},
      {"debanUti", codes::kDebanUti, {"nom"}},
      {"enregistrer", codes::kEnregistrer, {}},
      {"sauvegarde", codes::kSauvegarde, {}},
      {"restaurer", codes::kRestaurer, {"chemin", "nom", "numero"}},
      {"rmFichier", codes::kRmFichier, {"chemin", "nom"}},
      {"suivre", codes::kSuivre, {"chemin", "nom"}},
      {"nePlusSuivre", codes::kNePlusSuivre, {"chemin", "nom"}},
      {"retablir", codes::kRetablir, {"chemin", "nom"}},
      {"deplacer", codes::kDeplacer, {"chemin", "nom", "destination"}},
  };
  return kActions;
}

// The status of a page that shows the server's refusal: 404 when the thing is not there,
// 403 otherwise. A refusal is never answered 200.
http::status statutDuRefus(std::string_view texte) {
  for (std::string_view absent : {"non trouv", "n'existe pas", "ntrouvable"}) {
    if (texte.find(absent) != std::string_view::npos) return http::status::not_found;
  }
  return http::status::forbidden;
}

// The page of a refusal by the server (403), with the browser's words for its reply.
Reponse refusDuServeur(SessionWeb* session, std::string_view titre, int code,
                       std::string_view reponse) {
  Reponse r;
  r.statut = http::status::forbidden;
  r.corps = pages::erreur(session, titre, pages::dire(code, reponse));
  return r;
}

}  // namespace

struct Application::Contexte {
  asio::any_io_executor executeur;  // the loop the request is handled on
  Requete requete;
  std::shared_ptr<SessionWeb> session;
  std::string visiteur;      // a visitor's cookie value, his tokens' binding
  bool avisRecu = false;     // a visitor's outcome came in its cookie
  bool saisieRecue = false;  // and the name he typed, in its own
  Champs champs;
  // The upload form's file: its bytes (a view into the request's body) and its name.
  std::optional<vuefichiers::Envoi> envoi;
  // The cookies this request sets or clears, by name (the last value of a name wins).
  std::vector<std::pair<std::string_view, std::string>> cookies;
  // What the route table cut from the address: a node path's names, or the rest of it.
  std::vector<std::string> noms;
  std::string_view reste;
};

// One row of the route table: the addresses, who is served (the others are sent to the
// sign-in page) and the handler.
struct Application::Route {
  enum class Acces {
    kCompte,   // a signed-in user
    kTous,     // anyone (signing in, registering)
    kLecture,  // a signed-in user, and a visitor too when wikiweb has a guest account
  };
  Motif motif;
  Acces acces = Acces::kCompte;
  Tache<Reponse> (*traiter)(Application& a, Contexte& c);
};

namespace {

// A page made at once, as a task.
Tache<Reponse> pret(Reponse r) { co_return r; }

}  // namespace

// Every address of the site. A page is one row here and one handler; 404 and 405 (with
// Allow) follow from the table.
const std::vector<Application::Route>& Application::routes() {
  using F = Motif::Forme;
  using A = Application;
  using C = Contexte;
  using Acces = Route::Acces;
  constexpr auto kGet = http::verb::get;
  constexpr auto kPost = http::verb::post;
  constexpr auto k400 = http::status::bad_request;
  static const std::vector<Route> kRoutes = {
      {{kGet, "/connexion"}, Acces::kTous, [](A& a, C& c) { return pret(a.pageConnexion(c)); }},
      {{kPost, "/connexion"}, Acces::kTous, [](A& a, C& c) { return a.connexion(c, false); }},
      {{kPost, "/inscription"}, Acces::kTous, [](A& a, C& c) { return a.connexion(c, true); }},
      {{kGet, "/"}, Acces::kLecture, [](A& a, C& c) { return pret(a.accueil(c)); }},
      {{kPost, "/deconnexion"}, Acces::kCompte, [](A& a, C& c) { return pret(a.deconnexion(c)); }},
      {{kPost, "/edition-fin"}, Acces::kCompte, [](A& a, C& c) { return pret(a.finirEdition(c)); }},
      {{kPost, "/messages/lus"}, Acces::kCompte, [](A& a, C& c) { return pret(a.messagesLus(c)); }},
      {{kPost, kPrefixeAction, F::kReste},
       Acces::kCompte,
       [](A& a, C& c) { return a.action(c, c.reste); }},
      {{kGet, kPrefixeEdition, F::kNoeud, 2, k400},
       Acces::kCompte,
       [](A& a, C& c) { return pret(a.pageEdition(c, c.noms)); }},
      {{kPost, kPrefixeEdition, F::kNoeud, 2, k400},
       Acces::kCompte,
       [](A& a, C& c) {
         return c.champs.contains("ouvrir") ? a.ouvrirEdition(c, c.noms)
                                            : a.enregistrerEdition(c, c.noms);
       }},
      {{kGet, pages::kPrefixeWiki, F::kNoeud, 1, k400},
       Acces::kLecture,
       [](A& a, C& c) { return a.noeud(c, c.noms); }},
      {{kGet, kPrefixeBrut, F::kNoeud, 2, k400},
       Acces::kLecture,
       [](A& a, C& c) { return a.brut(c, c.noms); }},
      {{kGet, kPrefixeDroits, F::kNoeud, 1, k400},
       Acces::kCompte,
       [](A& a, C& c) { return a.droits(c, c.noms); }},
      {{kGet, kPrefixeNouvelArticle, F::kNoeud},
       Acces::kCompte,
       [](A& a, C& c) { return pret(a.nouvelArticle(c, c.noms)); }},
      {{kGet, kPrefixeHistorique, F::kNoeud, 2},
       Acces::kLecture,
       [](A& a, C& c) { return a.historique(c, c.noms); }},
      {{kGet, kPrefixeRevision, F::kNoeud, 2},
       Acces::kLecture,
       [](A& a, C& c) { return a.revision(c, c.noms); }},
      {{kGet, kPrefixeDiff, F::kNoeud, 2},
       Acces::kLecture,
       [](A& a, C& c) { return a.difference(c, c.noms); }},
      {{kPost, vuefichiers::kPrefixeJoindre, F::kNoeud, 1, k400},
       Acces::kCompte,
       [](A& a, C& c) { return a.joindre(c, c.noms); }},
      {{kGet, vuefichiers::kPrefixeFichier, F::kNoeud, 2, k400},
       Acces::kLecture,
       [](A& a, C& c) { return a.fichier(c, c.noms); }},
      {{kGet, kPrefixeCorbeille, F::kNoeud},
       Acces::kCompte,
       [](A& a, C& c) { return a.corbeille(c, c.noms); }},
      {{kGet, kPrefixeDeplacer, F::kNoeud, 2},
       Acces::kCompte,
       [](A& a, C& c) { return a.pageDeplacer(c, c.noms); }},
      {{kGet, "/mot-de-passe"},
       Acces::kCompte,
       [](A& a, C& c) { return pret(a.pageMotDePasse(c)); }},
      {{kPost, "/mot-de-passe"}, Acces::kCompte, [](A& a, C& c) { return a.changerMotDePasse(c); }},
      {{kGet, "/recherche"}, Acces::kLecture, [](A& a, C& c) { return a.recherche(c); }},
      {{kGet, "/chercher"}, Acces::kLecture, [](A& a, C& c) { return a.chercher(c); }},
      {{kGet, "/modifications"}, Acces::kLecture, [](A& a, C& c) { return a.modifications(c); }},
      {{kGet, "/connectes"}, Acces::kCompte, [](A& a, C& c) { return a.connectes(c); }},
      {{kGet, "/groupes"}, Acces::kCompte, [](A& a, C& c) { return a.groupes(c); }},
      {{kGet, "/messages"}, Acces::kCompte, [](A& a, C& c) { return pret(a.messages(c)); }},
      {{kGet, suivis::kAdresse}, Acces::kCompte, [](A& a, C& c) { return a.mesSuivis(c); }},
      {{kGet, "/evenements"}, Acces::kCompte, [](A& a, C& c) { return pret(a.flux(c)); }},
      {{kGet, "/admin"}, Acces::kCompte, [](A& a, C& c) { return a.administration(c); }},
      {{kGet, "/admin/crash"},
       Acces::kCompte,
       [](A& a, C& c) { return pret(a.confirmationArret(c, true)); }},
      {{kGet, "/admin/reboot"},
       Acces::kCompte,
       [](A& a, C& c) { return pret(a.confirmationArret(c, false)); }},
  };
  return kRoutes;
}

// Prepares one cookie of the response; an empty value clears the cookie, since Max-Age=0 makes the
// browser drop it. Setting a name twice replaces the first header instead of adding a second. That
// happens when a request arrives with a dead session cookie and then signs in: traiter clears
// kCookie, connexion sets it, and the browser must receive just the new value.
void Application::poserCookie(Contexte& c, std::string_view nom, std::string_view valeur) {
  // HttpOnly keeps the cookie from page scripts and SameSite=Strict keeps the browser from sending
  // it with requests that other sites start. Secure is added on TLS alone, because over plain HTTP
  // a browser would not send such a cookie back and the session would be lost at every request.
  std::string entete = std::string(nom) + "=" + std::string(valeur) +
                       "; Path=/; HttpOnly; SameSite=Strict" + (c.requete.tls ? "; Secure" : "");
  if (valeur.empty()) entete += "; Max-Age=0";
  for (auto& [n, v] : c.cookies) {
    if (n == nom) {
      v = std::move(entete);
      return;
    }
  }
  // The list keeps a view of the name and not a copy, so nom must outlive the request; the callers
  // pass the cookie name constants.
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
  if (const auto saisie = valeurCookie(c.requete.cookie, kCookieSaisie)) {
    c.saisieRecue = true;
    // "<form>\n<name>"
    const auto texte = cle_.lireSigne(*saisie, c.visiteur);
    const std::size_t fin = texte ? texte->find('\n') : std::string::npos;
    if (fin != std::string::npos) {
      c.session->garderSaisie(texte->substr(0, fin), {{"nom", texte->substr(fin + 1)}});
    }
  }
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
  // The sign-in forms' name, until a page shows it.
  const std::string& commande = c.session->commandeSaisie();
  if (commande == "connexion" || commande == "inscription") {
    poserCookie(c, kCookieSaisie,
                cle_.signer(commande + "\n" + c.session->saisie(commande, "nom"), c.visiteur));
  } else if (c.saisieRecue) {
    poserCookie(c, kCookieSaisie, "");
  }
}

Application::Application(Reglages reglages)
    : reglages_(std::move(reglages)), sessions_(reglages_), cle_(reglages_.cleJetons) {}

void Application::accueillirInvites(asio::any_io_executor boucle) {
  boucleInvite_ = std::move(boucle);
  tourInvite_ = std::make_unique<Tour>(boucleInvite_);
}

void Application::terminer(const asio::any_io_executor& boucle) {
  sessions_.toutTerminer(boucle);
  if (!boucleInvite_ || boucle != boucleInvite_) return;
  invitesFinis_ = true;
  if (invite_) invite_->terminer();
  invite_.reset();
}

asio::any_io_executor Application::lieuDesVisiteurs(http::verb methode) const {
  return !reglages_.invite.empty() && methode == http::verb::get ? boucleInvite_
                                                                 : asio::any_io_executor();
}

Tache<std::shared_ptr<CompteWeb>> Application::compteInvite(std::string* raison) {
  // One identification at a time: the visitors arriving meanwhile wait for its outcome.
  co_await tourInvite_->prendre();
  TourPris tour(*tourInvite_);
  if (invite_ && !invite_->terminee()) co_return invite_;
  invite_.reset();
  if (invitesFinis_) {
    *raison = kInjoignable;
    co_return nullptr;
  }
  // Its own account, apart from the sessions': a user signed in under that name lives on
  // his own loop.
  auto compte = std::make_shared<CompteWeb>(boucleInvite_, reglages_, reglages_.invite);
  std::string texte;
  const Identification::Etat etat = co_await compte->entrer(false, reglages_.digestInvite, &texte);
  using Etat = Identification::Etat;
  // (Stopped meanwhile: nothing may stay open on the loop.)
  if (etat != Etat::kOk || invitesFinis_) {
    compte->terminer();
    *raison = etat == Etat::kOk                                 ? std::string(kInjoignable)
              : etat == Etat::kRefus || etat == Etat::kInvalide ? std::string(kInviteRefuse)
              : etat == Etat::kComplet     ? pages::dire(codes::kIdentification, texte)
              : etat == Etat::kSansReponse ? std::string(kSansReponse)
                                           : std::string(kInjoignable);
    co_return nullptr;
  }
  invite_ = compte;
  co_return compte;
}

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

// Ends a request with a redirect. With 303 See Other the browser fetches the target with a GET, so
// reloading the page reached does not send the form again. The target often comes from a form
// field, which is why anything but a local address is replaced by "/".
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
    std::optional<Champs> champs;
    if (c.requete.chemin.starts_with(vuefichiers::kPrefixeJoindre)) {
      c.envoi = vuefichiers::lireEnvoi(c.requete.typeContenu, c.requete.corps);
      if (c.envoi) champs = c.envoi->champs;
    } else {
      champs = decoderFormulaire(c.requete.corps);
    }
    const std::string& lien = c.session->identifiee() ? c.session->id() : c.visiteur;
    if (!champs || !origineSure ||
        !cle_.verifier(champ(*champs, std::string(pages::kChampJeton)), lien)) {
      r.statut = http::status::forbidden;
      r.corps =
          pages::erreur(c.session.get(), "Requête refusée",
                        "Ce formulaire a expiré ou ne vient pas de ce site. Rechargez la page.");
    } else {
      c.champs = std::move(*champs);
      // A change may be one to what the user follows.
      if (c.session->compte()) c.session->compte()->oublierSuivis();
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
  // The table's patterns, gathered once in its order.
  static const std::vector<Motif> kMotifs = [] {
    std::vector<Motif> motifs;
    for (const Route& r : routes()) motifs.push_back(r.motif);
    return motifs;
  }();
  Aiguillage a = aiguiller(kMotifs, c.requete.methode, c.requete.chemin);
  const bool trouvee = a.issue == Aiguillage::Issue::kTrouvee;
  const Route::Acces acces = trouvee ? routes()[a.rang].acces : Route::Acces::kCompte;
  // A visitor not signed in sees the sign-in page, whatever he asked; with a guest account
  // he reads through it, and any change is refused.
  if (!c.session->identifiee() && acces != Route::Acces::kTous) {
    // (Back to the page asked for, when one serves it to a signed-in user.)
    const std::string connexion =
        adresseConnexion(trouvee ? adresseDemandee(c.requete) : std::string());
    if (reglages_.invite.empty()) co_return vers(c, connexion);
    if (c.requete.methode == http::verb::post) {
      Reponse r;
      r.statut = http::status::forbidden;
      r.corps = pages::erreur(c.session.get(), "Connexion nécessaire", kLectureSeule);
      co_return r;
    }
    if (acces != Route::Acces::kLecture || c.executeur != boucleInvite_) {
      co_return vers(c, connexion);
    }
    std::string raison;
    auto invite = co_await compteInvite(&raison);
    if (!invite) {
      Reponse r;
      r.statut = http::status::service_unavailable;
      r.corps = pages::erreur(c.session.get(), "Lecture sans compte indisponible", raison);
      co_return r;
    }
    c.session->lirePar(std::move(invite));
  }
  if (trouvee) {
    c.noms = std::move(a.noms);
    c.reste = a.reste;
    co_return co_await routes()[a.rang].traiter(*this, c);
  }
  Reponse r;
  if (a.issue == Aiguillage::Issue::kMethode) {
    r.statut = http::status::method_not_allowed;
    r.permises = std::move(a.permises);
    r.corps = pages::erreur(c.session.get(), "Méthode non permise",
                            "Cette adresse ne sert pas cette méthode.");
  } else if (a.issue == Aiguillage::Issue::kInvalide &&
             routes()[a.rang].motif.siInvalide == http::status::bad_request) {
    r.statut = http::status::bad_request;
    r.corps = pages::erreur(c.session.get(), "Adresse invalide",
                            "Cette adresse ne désigne aucun élément du wiki.");
  } else {
    r.statut = http::status::not_found;
    r.corps = pages::erreur(c.session.get(), "Page introuvable", "Cette page n'existe pas.");
  }
  co_return r;
}

Reponse Application::pageConnexion(Contexte& c) {
  const std::string retour = retourDe(c.champs);
  // Signed in already: where he was going.
  if (c.session->identifiee()) {
    return vers(c, retour.empty() ? adresseNoeud(kPrefixeWiki, {c.session->racine()}) : retour);
  }
  return page(c, "Connexion", vues::connexion(*c.session, retour));
}

Reponse Application::accueil(Contexte& c) {
  return vers(c, adresseNoeud(kPrefixeWiki, {c.session->racine()}));
}

Tache<Reponse> Application::connexion(Contexte& c, bool inscrire) {
  const std::string nom = champ(c.champs, "nom");
  const std::string motDePasse = champ(c.champs, "mot_de_passe");
  // Where he goes once in: the page that sent him to sign in, otherwise the root.
  const std::string retour = retourDe(c.champs);
  // Back to the form with the reason, and the name typed (never the password) in its box.
  const auto refuser = [&](std::string raison) {
    c.session->ajouterAvis(std::move(raison), true);
    if (nom.size() <= kNomGardeMax) {
      c.session->garderSaisie(inscrire ? "inscription" : "connexion", {{"nom", nom}});
    }
    return vers(c, adresseConnexion(retour));
  };
  if (nom.empty() || !estChampSur(nom)) co_return refuser(std::string(kChampInterdit));
  if (inscrire && (motDePasse.empty() || motDePasse != champ(c.champs, "confirmation"))) {
    co_return refuser("Les deux mots de passe ne sont pas les mêmes, ou sont vides.");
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
        co_return refuser(
            inscrire && estRefusDeNom(*texte)
                ? pages::dire(codes::kInscription, *texte)
                : std::string(inscrire ? kInscriptionRefusee : kIdentificationRefusee));
      case Etat::kInvalide:
        co_return refuser(*texte);
      case Etat::kComplet:
        r.corps = pages::erreur(c.session.get(), "Serveur complet",
                                pages::dire(codes::kIdentification, *texte));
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
  co_return vers(c, retour.empty() ? adresseNoeud(kPrefixeWiki, {nouvelle->racine()}) : retour);
}

// The old session is removed first, while its identifier is still at hand. The notice must come
// after nouveauVisiteur, because the next page is drawn from the new session and would not show
// one left on the old.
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
    r.corps = pages::erreur(c.session.get(), "Accès impossible", pages::dire(codes::kLs, ls.texte));
    co_return r;
  }
  const bool suivi = co_await suit(c, chemin);
  for (const auto& e : *elements) {
    if (e.marque == '+' || e.marque == 'a' || e.marque == 'b') {
      c.session->noterGenre(chemin + "/" + e.nom,
                            e.marque == '+' ? Genre::kCategorie : Genre::kArticle);
    }
  }
  bool fichiersLus = false;
  const Resultat fichiers = co_await c.session->lireTexte(
      codes::kFichiers, std::vector<std::string>(1, chemin), &fichiersLus);
  if (!fichiers.ok()) co_return echecWiki(c, fichiers);
  const Html sectionFichiers = vuefichiers::section(
      *c.session, noms, fichiersLus,
      fichiersLus ? fichiers.texte : pages::dire(codes::kFichiers, fichiers.texte),
      adresseNoeud(kPrefixeWiki, noms));
  co_return page(c, noms.back(),
                 vues::categorie(*c.session, noms, *elements, suivi, sectionFichiers));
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
  if (!lu) co_return refusDuServeur(c.session.get(), "Lecture impossible", codes::kCat, cat.texte);
  const bool suivi = co_await suit(c, chemin);
  const Html corps =
      co_await pagesliees::rendre(*c.session, cat.texte, Noms(noms.begin(), noms.end() - 1));
  const pagesliees::Sources sources = co_await pagesliees::sources(*c.session, noms);
  co_return page(c, noms.back(), vues::article(*c.session, noms, corps, suivi, sources));
}

Tache<Reponse> Application::brut(Contexte& c, const std::vector<std::string>& noms) {
  bool lu = false;
  const Resultat cat =
      co_await c.session->lireArticle(cheminProtocole(noms, noms.size() - 1), noms.back(), &lu);
  if (!cat.ok()) co_return echecWiki(c, cat);
  Reponse r = page(c, noms.back(),
                   vues::brut(noms, lu, lu ? cat.texte : pages::dire(codes::kCat, cat.texte)));
  if (!lu) {
    r.statut =
        cat.texte == codes::kEntrerCategorie ? http::status::not_found : statutDuRefus(cat.texte);
  }
  co_return r;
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
    refus.corps = pages::erreur(c.session.get(), "Droits", pages::dire(codes::kLsDroit, ls.texte));
    co_return refus;
  }
  co_return page(c, "Droits", vues::droits(*c.session, noms, lignes));
}

Reponse Application::nouvelArticle(Contexte& c, const std::vector<std::string>& noms) {
  // The name of a form given back, else the one a link to a missing page names.
  std::string nom = c.session->saisie("mkArt", "nom");
  if (nom.empty()) nom = champ(c.champs, "nom");
  return page(
      c, "Nouvel article",
      vues::nouvelArticle(*c.session, noms, nom, c.session->saisie("mkArt", "texte"), nullptr));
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
    const std::string rendu = champ(c.champs, "texte");
    Reponse r =
        page(c, "Modification impossible",
             vues::editionRefusee(noms, refus, c.champs.contains("texte") ? &rendu : nullptr));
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
  if (!edition || edition->noms != noms || !edition->connexion->ouverte()) {
    return page(c, "Modifier", vues::editionFermee(s, noms));
  }
  return page(c, "Modifier", vues::edition(s, noms, *edition, nullptr));
}

Reponse Application::texteRendu(Contexte& c, const std::vector<std::string>& noms,
                                const std::string& texte, std::string_view raison) {
  Reponse r =
      page(c, "Modification non enregistrée", vues::texteRendu(*c.session, noms, texte, raison));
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
  if (c.champs.contains("apercu")) co_return co_await apercuEdition(c, noms, edition, texte);
  const Resultat fin = co_await c.session->enregistrerEdition(edition->id, texte);
  // Anything but the server's confirmation hands the text back: nothing is lost.
  if (!fin.ok() || !phrases::estSucces(codes::kMdArt, fin.texte)) {
    co_return texteRendu(c, noms, texte,
                         fin.ok() && !fin.texte.empty() ? pages::dire(codes::kMdArt, fin.texte)
                                                        : std::string(kSansReponse));
  }
  pages::avisDuServeur(*c.session, codes::kMdArt, fin.texte);
  co_return vers(c, adresseNoeud(kPrefixeWiki, noms));
}

// Ends the edition without saving. The return address comes from the form and is checked in vers,
// which falls back to "/" when it is missing or not local.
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
  // The preview button of the new-article form: the form again, nothing created.
  if (commande == "mkArt" && c.champs.contains("apercu")) co_return co_await apercuNouvelArticle(c);
  // Removing a category that holds elements removes them too: asked once more.
  if (commande == "rmCat" && champ(c.champs, "confirmer") != "oui") {
    co_return co_await confirmationSuppression(c);
  }
  // So is removing a group, which nothing brings back.
  if (commande == "rmGrp" && champ(c.champs, "confirmer") != "oui") {
    const std::string nom = champ(c.champs, "nom");
    co_return page(c, "Supprimer " + nom, vues::confirmationSuppressionGroupe(s, nom, ailleurs));
  }
  Resultat resultat;
  int code = -1;
  std::string_view reussite;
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
    // The server takes mdArt to the same name for an edit of the text: not a rename.
    if (commande == "mdArt" && champs[1] == champs[2]) co_return refuser(std::string(kMemeNom));
    if (trouvee->administrateur && !s.administrateur()) {
      co_return refuser(std::string(codes::kSeulAdministrateur));
    }
    code = trouvee->code;
    reussite = trouvee->reussite;
    if (code == codes::kMdArt) {
      resultat = co_await s.renommerArticle(std::move(champs));
    } else {
      resultat = co_await s.commande(code, std::move(champs));
    }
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
  if (!reussite.empty()) {
    const std::size_t place = reussite.find("{1}");
    s.ajouterAvis(std::string(reussite.substr(0, place)) + champ(c.champs, "nom") +
                      std::string(reussite.substr(place + 3)),
                  false);
    co_return vers(c, ailleurs);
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
  using Genre = vues::Issue::Genre;
  vues::Issue issue;
  std::vector<std::string> trouves;
  if (!nom.empty()) {
    if (!estChampSur(nom) || !estChampSur(chemin)) {
      issue.genre = Genre::kChampInterdit;
    } else {
      std::vector<std::string> champs = {chemin, nom};
      const Resultat r =
          co_await s.commande(sous ? codes::kFindR : codes::kFind, std::move(champs));
      if (!r.ok()) co_return echecWiki(c, r);
      trouves = reponses::entre(r.texte, "[ ", " ]");
      issue.texte = pages::dire(sous ? codes::kFindR : codes::kFind, r.texte);
      if (trouves.empty() && r.texte.find(" non trouvé dans ") == std::string::npos) {
        issue.genre = Genre::kRefus;
        Reponse refus =
            page(c, "Recherche", vues::recherche(nom, chemin, sous, issue, trouves, s.racine()));
        refus.statut = r.texte.find("pas le droit") != std::string::npos ? http::status::forbidden
                                                                         : http::status::not_found;
        co_return refus;
      }
      issue.genre = trouves.empty() ? Genre::kVide : Genre::kTrouves;
    }
  }
  co_return page(c, "Recherche", vues::recherche(nom, chemin, sous, issue, trouves, s.racine()));
}

namespace {

// The server names every identified connection (a user's in this front end, which all his
// browsers share, his edits', his terminal's): each user once, his open pages from this
// front end's sessions, and the connections it does not hold as other clients'.
std::vector<vues::Connecte> connectesDe(
    const std::string& who, const std::unordered_map<std::string, Sessions::Presence>& presences) {
  std::map<std::string, int> connexions;
  for (const auto& nom : reponses::entre(who, "[ ", " ]")) ++connexions[nom];
  const auto maintenant = std::chrono::steady_clock::now();
  std::vector<vues::Connecte> liste;
  for (const auto& [nom, nombre] : connexions) {
    vues::Connecte u{nom, 0, nombre};
    if (const auto p = presences.find(nom); p != presences.end()) {
      u.pages = p->second.pages;
      u.autres = std::max(0, nombre - p->second.connexions);
      u.minutes = static_cast<int>(
          std::chrono::duration_cast<std::chrono::minutes>(maintenant - p->second.derniere)
              .count());
    }
    liste.push_back(std::move(u));
  }
  return liste;
}

}  // namespace

Tache<Reponse> Application::connectes(Contexte& c) {
  const Resultat r = co_await c.session->commande(codes::kWho);
  if (!r.ok()) co_return echecWiki(c, r);
  co_return page(
      c, "Connectés",
      vues::connectes(*c.session, connectesDe(r.texte, sessions_.presences(c.session.get()))));
}

Tache<Reponse> Application::groupes(Contexte& c) {
  SessionWeb& s = *c.session;
  const Resultat liste = co_await s.commande(codes::kLsGroupe);
  if (!liste.ok()) co_return echecWiki(c, liste);
  const auto noms = listesgroupes::lireGroupes(liste.texte);
  if (!noms) co_return refusDuServeur(c.session.get(), "Groupes", codes::kLsGroupe, liste.texte);
  const Resultat mien = co_await s.commande(codes::kLsMonGroupe);
  if (!mien.ok()) co_return echecWiki(c, mien);
  const auto siens = listesgroupes::lireMonGroupe(mien.texte);
  co_return page(c, "Groupes", vues::groupes(s, *noms, siens.empty() ? nullptr : &siens.front()));
}

Reponse Application::messages(Contexte& c) {
  return page(c, "Messages", vues::messages(*c.session));
}

Reponse Application::messagesLus(Contexte& c) {
  const std::string jusqua = champ(c.champs, "jusqua");
  std::uint64_t id = 0;
  for (char ch : jusqua) {
    // Reading stops at the first character that is not a digit, so "12x" gives 12 and an empty
    // field gives 0. The bound leaves room for one more digit: with id at most UINT64_MAX / 10 -
    // 9, id * 10 + 9 still fits. A number that is too long is cut short instead of wrapping
    // around.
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
  const auto articles = listesgroupes::lireArticlesDenonces(textes.texte);
  if (!articles) {
    co_return refusDuServeur(c.session.get(), "Administration", codes::kLsTextes, textes.texte);
  }
  const Resultat groupes = co_await s.commande(codes::kLsMonGroupe);
  if (!groupes.ok()) co_return echecWiki(c, groupes);
  // The administrator's listing gives the banned group second: its waiting users are the
  // denounced ones, its members the banned.
  const auto listes = listesgroupes::lireMonGroupe(groupes.texte);
  co_return page(c, "Administration",
                 vues::administration(s, *articles, listes.size() >= 2 ? &listes[1] : nullptr));
}

Reponse Application::confirmationArret(Contexte& c, bool crash) {
  if (!c.session->administrateur()) {
    return refusDuServeur(c.session.get(), "Administration", codes::kCrash,
                          codes::kSeulAdministrateur);
  }
  return page(c, crash ? "Arrêt" : "Redémarrage", vues::confirmationArret(*c.session, crash));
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
    pages::avisDuServeur(s, codes::kLs, ls.texte);
    co_return vers(c, estAdresseLocale(retour) ? retour : "/");
  }
  const auto elements = reponses::lireListe(ls.texte);
  if (!elements || elements->empty()) {
    // Empty (or not a category the user may list: the server's refusal says why): at once.
    c.champs["confirmer"] = "oui";
    co_return co_await action(c, "rmCat");
  }
  co_return page(c, "Supprimer " + nom,
                 vues::confirmationSuppression(s, chemin, nom,
                                               estAdresseLocale(retour) ? retour : "/", *elements));
}

// Returns no page but the session itself, along with the number to resume from and the edition the
// page is showing, for the event stream to use. The shared pointer keeps the session object alive
// for as long as the response holds it.
Reponse Application::flux(Contexte& c) {
  Reponse r;
  r.flux = c.session;
  const std::string depuis = champ(c.champs, "depuis");
  for (char ch : depuis) {
    // Same reading as in messagesLus: digits up to the first other character, with a bound that
    // prevents overflow. Without the field, r.depuis keeps its initial value.
    if (ch < '0' || ch > '9' || r.depuis > (UINT64_MAX / 10 - 9)) break;
    r.depuis = r.depuis * 10 + static_cast<std::uint64_t>(ch - '0');
  }
  // The edition is looked up among those of this session, so a page can follow just an edition
  // that its own user opened.
  r.editionSuivie = c.session->edition(champ(c.champs, "edition"));
  return r;
}

// Called before a session exists, so it must not need one. The two files are known by their exact
// path and come from constants in the program; nothing is read from disk.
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
    // The error must not be marked as cacheable, or a browser could go on showing it after the
    // file exists.
    r.enCache = false;
  }
  return r;
}

// The history, the differences, the recent changes and the search in the texts.

namespace {

// Revisions listed on one page of an article's history: an article edited every day for
// years keeps a page that loads at once on a phone.
constexpr std::size_t kRevisionsParPage = 100;

// The page "?page=K" asks for (1, the newest revisions, when absent or not a number),
// brought within the `pages` there are.
std::size_t pageDemandee(const std::string& texte, std::size_t pages) {
  std::size_t page = 0;
  const auto [fin, erreur] = std::from_chars(texte.data(), texte.data() + texte.size(), page);
  // The whole text must be a number: for "3x" from_chars stops before the end, and for a number
  // too large it reports an error, both of which give page 1. With 3 pages, "7" becomes 3 and "0"
  // becomes 1. With no page at all the upper bound is raised to 1, so the result is at least 1 and
  // the caller can subtract 1.
  if (erreur != std::errc() || fin != texte.data() + texte.size() || page == 0) page = 1;
  return std::min(page, std::max<std::size_t>(pages, 1));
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
    refus.corps =
        pages::erreur(c.session.get(), "Historique", pages::dire(codes::kHistorique, r.texte));
    co_return refus;
  }
  const auto tout = revisions::lireHistorique(r.texte);
  const std::size_t pages = (tout.size() + kRevisionsParPage - 1) / kRevisionsParPage;
  const std::size_t numeroPage = pageDemandee(champ(c.champs, "page"), pages);
  const std::size_t debut = (numeroPage - 1) * kRevisionsParPage;
  const std::vector<revisions::Revision> liste(
      tout.begin() + static_cast<std::ptrdiff_t>(std::min(debut, tout.size())),
      tout.begin() + static_cast<std::ptrdiff_t>(std::min(debut + kRevisionsParPage, tout.size())));
  co_return page(c, "Historique de " + noms.back(),
                 vues::historique(s, noms, liste, debut, numeroPage, pages));
}

Tache<Reponse> Application::revision(Contexte& c, const std::vector<std::string>& noms) {
  SessionWeb& s = *c.session;
  const std::string numero = champ(c.champs, "n");
  if (!revisions::estNumero(numero)) {
    Reponse refus =
        page(c, "Révision",
             vues::revision(s, noms, numero, false,
                            pages::dire(codes::kCatRevision, codes::kRevisionIntrouvable), {},
                            nullptr, false));
    refus.statut = http::status::not_found;
    co_return refus;
  }
  bool lu = false;
  std::vector<std::string> champs = {cheminProtocole(noms, noms.size() - 1), noms.back(), numero};
  const Resultat r = co_await s.lireTexte(codes::kCatRevision, std::move(champs), &lu);
  if (!r.ok()) co_return echecWiki(c, r);
  if (!lu) {
    Reponse refus =
        page(c, "Révision",
             vues::revision(s, noms, numero, false, pages::dire(codes::kCatRevision, r.texte), {},
                            nullptr, false));
    refus.statut = http::status::forbidden;
    if (r.texte == codes::kArticleNonTrouve || r.texte == codes::kRevisionIntrouvable)
      refus.statut = http::status::not_found;
    co_return refus;
  }
  // The revision's line of the history (its date and author; the newest is the current
  // text), as the history page reads it.
  champs = {cheminProtocole(noms, noms.size() - 1), noms.back()};
  bool historiqueLu = false;
  const Resultat h = co_await s.lireTexte(codes::kHistorique, std::move(champs), &historiqueLu);
  const auto lignes = h.ok() && historiqueLu ? revisions::lireHistorique(h.texte)
                                             : std::vector<revisions::Revision>{};
  const auto ligne = std::find_if(lignes.begin(), lignes.end(),
                                  [&](const revisions::Revision& l) { return l.numero == numero; });
  const bool actuelle = ligne != lignes.end() && ligne == lignes.begin();
  const Html corps = co_await pagesliees::rendre(s, r.texte, Noms(noms.begin(), noms.end() - 1));
  co_return page(c, noms.back() + " — révision " + numero,
                 vues::revision(s, noms, numero, true, r.texte, corps,
                                ligne == lignes.end() ? nullptr : &*ligne, actuelle));
}

Tache<Reponse> Application::difference(Contexte& c, const std::vector<std::string>& noms) {
  SessionWeb& s = *c.session;
  const std::string categorie = cheminProtocole(noms, noms.size() - 1);
  std::string a = champ(c.champs, "a");
  std::string b = champ(c.champs, "b");
  bool lu = false;
  std::vector<std::string> champs = {categorie, noms.back()};
  const Resultat liste = co_await s.lireTexte(codes::kHistorique, std::move(champs), &lu);
  // Without revisions given: the edit made at `date` (where the recent changes lead), or
  // the last edit (where an edit's follow notice leads): that revision and the one before.
  if (lu && a.empty() && b.empty()) {
    const auto recentes = revisions::lireHistorique(liste.texte);
    const std::string date = champ(c.champs, "date");
    std::size_t i = 0;
    while (!date.empty() && i < recentes.size() && recentes[i].date != date) ++i;
    if (i + 1 < recentes.size()) {
      b = recentes[i].numero;
      a = recentes[i + 1].numero;
    }
  }
  if (!liste.ok()) co_return echecWiki(c, liste);
  if (!lu) {
    Reponse refus;
    refus.statut =
        liste.texte == codes::kArticleNonTrouve ? http::status::not_found : http::status::forbidden;
    refus.corps =
        pages::erreur(c.session.get(), "Différences", pages::dire(codes::kHistorique, liste.texte));
    co_return refus;
  }
  const auto historique = revisions::lireHistorique(liste.texte);
  using Genre = vues::Issue::Genre;
  if (!revisions::estNumero(a) || !revisions::estNumero(b)) {
    const vues::Issue issue{Genre::kRefus, pages::dire(codes::kDiff, codes::kRevisionIntrouvable)};
    Reponse refus = page(c, "Différences", vues::difference(noms, historique, a, b, issue));
    refus.statut = http::status::not_found;
    co_return refus;
  }
  champs = {categorie, noms.back(), a, b};
  const Resultat r = co_await s.lireTexte(codes::kDiff, std::move(champs), &lu);
  if (!r.ok()) co_return echecWiki(c, r);
  vues::Issue issue{Genre::kTrouves, r.texte};
  if (r.texte == codes::kAucuneDifference) {
    issue = {Genre::kVide, pages::dire(codes::kDiff, r.texte)};
  } else if (!lu) {
    issue = {Genre::kRefus, pages::dire(codes::kDiff, r.texte)};
    Reponse refus = page(c, "Différences", vues::difference(noms, historique, a, b, issue));
    refus.statut = statutDuRefus(r.texte);
    co_return refus;
  }
  co_return page(c, "Différences de " + noms.back(),
                 vues::difference(noms, historique, a, b, issue));
}

Tache<bool> Application::suit(Contexte& c, const std::string& chemin) {
  // A visitor reading through the guest account follows nothing.
  if (!c.session->identifiee()) co_return false;
  const std::shared_ptr<CompteWeb> compte = c.session->compte();
  if (compte && compte->suivis()) co_return compte->suivis()->contains(chemin);
  bool lu = false;
  const Resultat liste = co_await c.session->lireTexte(codes::kSuivis, {}, &lu);
  if (!liste.ok()) co_return false;
  std::set<std::string> suivis = suivis::lireSuivis(liste.texte, lu);
  const bool suivi = suivis.contains(chemin);
  // A list, even empty, is kept; a refusal is not.
  if (compte && (lu || liste.texte == phrases::kVousNeSuivezRien)) {
    compte->garderSuivis(std::move(suivis));
  }
  co_return suivi;
}

Tache<Reponse> Application::mesSuivis(Contexte& c) {
  bool lu = false;
  const Resultat liste = co_await c.session->lireTexte(codes::kSuivis, {}, &lu);
  if (!liste.ok()) co_return echecWiki(c, liste);
  co_return page(c, "Mes suivis", suivis::page(*c.session, suivis::lireSuivis(liste.texte, lu)));
}

namespace {

// One page of a list that pages through the server (the page number the last field):
// the text without its first line, which `*enTete` receives. A page past the last is
// asked again as the last one.
Tache<Resultat> lirePage(SessionWeb& s, int code, std::vector<std::string> champs, bool* lu,
                         pages::EnTete* enTete) {
  Resultat r = co_await s.lireTexte(code, champs, lu);
  std::string_view reste = r.texte;
  std::optional<pages::EnTete> lue = r.ok() && *lu ? pages::lireEnTete(&reste) : std::nullopt;
  if (lue && lue->total > 0 && lue->page > lue->pages) {
    champs.back() = std::to_string(lue->pages);
    r = co_await s.lireTexte(code, std::move(champs), lu);
    reste = r.texte;
    lue = r.ok() && *lu ? pages::lireEnTete(&reste) : std::nullopt;
  }
  if (lue) {
    *enTete = *lue;
    r.texte = std::string(reste);
  }
  co_return r;
}

}  // namespace

Tache<Reponse> Application::modifications(Contexte& c) {
  SessionWeb& s = *c.session;
  // How many of the last changes, brought within what the server serves (1 to 1000), and
  // which page of them.
  const std::string demande = champ(c.champs, "k");
  const bool donne = revisions::estNumero(demande);
  const std::size_t combien =
      donne ? static_cast<std::size_t>(std::clamp(std::stoi(demande), 1, 1000))
            : vues::kModificationsParDefaut;
  const std::size_t numero = pages::numeroDemande(champ(c.champs, "page")).value_or(1);
  bool lu = false;
  pages::EnTete enTete;
  std::vector<std::string> champs = {std::to_string(combien), std::to_string(numero)};
  const Resultat r = co_await lirePage(s, codes::kModifications, std::move(champs), &lu, &enTete);
  if (!r.ok()) co_return echecWiki(c, r);
  const auto liste = revisions::lireModifications(lu ? r.texte : std::string());
  Reponse reponse =
      page(c, "Modifications récentes",
           vues::modifications(lu, lu ? r.texte : pages::dire(codes::kModifications, r.texte),
                               liste, enTete, combien, donne, s.racine()));
  if (!lu) reponse.statut = statutDuRefus(r.texte);
  co_return reponse;
}

Tache<Reponse> Application::chercher(Contexte& c) {
  SessionWeb& s = *c.session;
  std::string chemin = champ(c.champs, "chemin");
  if (chemin.empty()) chemin = s.racine();
  const std::string mots = champ(c.champs, "mots");
  constexpr std::string_view kTitre = "Recherche dans les textes";
  using Genre = vues::Issue::Genre;
  if (mots.empty()) co_return page(c, kTitre, vues::chercher(mots, chemin, {}, {}, {}, s.racine()));
  if (!estChampSur(mots) || !estChampSur(chemin)) {
    co_return page(c, kTitre,
                   vues::chercher(mots, chemin, {Genre::kChampInterdit, {}}, {}, {}, s.racine()));
  }
  bool lu = false;
  const std::string numero =
      std::to_string(pages::numeroDemande(champ(c.champs, "page")).value_or(1));
  pages::EnTete enTete;
  std::vector<std::string> champs = {chemin, mots, numero};
  Resultat r = co_await lirePage(s, codes::kChercher, std::move(champs), &lu, &enTete);
  if (!r.ok()) co_return echecWiki(c, r);
  // The form shows the category first asked (from an article's page, the article).
  const std::string demande = chemin;
  // From an article's page the box names the article: search its category instead.
  if (!lu && r.texte == codes::kChercherDansFichier) {
    if (const std::size_t barre = chemin.rfind('/'); barre != std::string::npos) {
      chemin.resize(barre);
      champs = {chemin, mots, numero};
      r = co_await lirePage(s, codes::kChercher, std::move(champs), &lu, &enTete);
      if (!r.ok()) co_return echecWiki(c, r);
    }
  }
  const auto trouves = revisions::lireResultats(lu ? r.texte : std::string());
  if (!lu && !r.texte.starts_with("Aucun article ne contient ")) {
    Reponse refus =
        page(c, kTitre,
             vues::chercher(mots, demande, {Genre::kRefus, pages::dire(codes::kChercher, r.texte)},
                            trouves, enTete, s.racine()));
    refus.statut = r.texte.find("pas le droit") != std::string::npos ||
                           r.texte.find("non trouv") != std::string::npos ||
                           r.texte.find("n'existe pas") != std::string::npos
                       ? statutDuRefus(r.texte)
                       : http::status::service_unavailable;
    co_return refus;
  }
  const vues::Issue issue =
      trouves.empty() ? vues::Issue{Genre::kVide,
                                    lu ? "Aucun résultat." : pages::dire(codes::kChercher, r.texte)}
                      : vues::Issue{Genre::kTrouves, {}};
  co_return page(c, kTitre, vues::chercher(mots, demande, issue, trouves, enTete, s.racine()));
}

// --- Attached files -----------------------------------------------------------------

Tache<Reponse> Application::fichier(Contexte& c, const std::vector<std::string>& noms) {
  bool lu = false;
  std::vector<std::string> champs = {cheminProtocole(noms, noms.size() - 1), noms.back()};
  Resultat lecture = co_await c.session->lireTexte(codes::kLireFichier, std::move(champs), &lu);
  if (!lecture.ok()) co_return echecWiki(c, lecture);
  if (!lu) {
    Reponse r;
    r.statut = lecture.texte == phrases::kFichierIntrouvable ? http::status::not_found
                                                             : http::status::forbidden;
    r.corps = pages::erreur(c.session.get(), "Fichier indisponible",
                            pages::dire(codes::kLireFichier, lecture.texte));
    co_return r;
  }
  co_return vuefichiers::reponseFichier(std::move(lecture.texte), noms.back());
}

Tache<Reponse> Application::joindre(Contexte& c, const std::vector<std::string>& noms) {
  SessionWeb& s = *c.session;
  const std::string retour = champ(c.champs, std::string(pages::kChampRetour));
  const std::string ailleurs = estAdresseLocale(retour) ? retour : "/";
  const std::string donne = champ(c.champs, "nom");
  const std::string nom = donne.empty() ? c.envoi->nomFichier : donne;
  const Resultat resultat =
      co_await s.joindreFichier(cheminProtocole(noms, noms.size()), nom, c.envoi->octets);
  if (!resultat.ok()) co_return echecWiki(c, resultat);
  pages::avisDuServeur(s, codes::kJoindre, resultat.texte);
  co_return vers(c, ailleurs);
}

// --- The trash, moves and the password -------------------------------------------------

Tache<Reponse> Application::corbeille(Contexte& c, const std::vector<std::string>& noms) {
  SessionWeb& s = *c.session;
  const std::string chemin = cheminProtocole(noms, noms.size());
  bool lu = false;
  const Resultat r =
      co_await s.lireTexte(codes::kCorbeille, std::vector<std::string>(1, chemin), &lu);
  if (!r.ok()) co_return echecWiki(c, r);
  // The lines have the layout of the recent changes': date, remover, kind, path.
  const auto liste = !lu || r.texte == phrases::kCorbeilleVide
                         ? std::vector<revisions::Modification>{}
                         : revisions::lireModifications(r.texte);
  Reponse reponse = page(
      c, lu ? "Corbeille de " + noms.back() : std::string("Corbeille"),
      vues::corbeille(s, noms, lu, lu ? r.texte : pages::dire(codes::kCorbeille, r.texte), liste));
  if (!lu) reponse.statut = statutDuRefus(r.texte);
  co_return reponse;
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
  co_return page(c, "Déplacer " + noms.back(), vues::deplacer(s, noms, proposees));
}

Reponse Application::pageMotDePasse(Contexte& c) {
  return page(c, "Changer de mot de passe", vues::motDePasse(*c.session));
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
  if (r.ok()) {
    pages::avisDuServeur(s, codes::kMotDePasse, r.texte);
  } else {
    s.ajouterAvis(r.texte, true);
  }
  co_return vers(c, "/mot-de-passe");
}

// --- Previews ---------------------------------------------------------------------------

Tache<Reponse> Application::apercuEdition(Contexte& c, const std::vector<std::string>& noms,
                                          std::shared_ptr<Edition> edition, std::string texte) {
  if (!edition->connexion->ouverte()) {
    co_return texteRendu(c, noms, texte,
                         "La modification a pris fin (page quittée ou délai dépassé).");
  }
  // Nothing is sent: the edit stays open, its lock held, and its page shows this text now.
  edition->texte = std::move(texte);
  const Html rendu =
      co_await pagesliees::rendre(*c.session, edition->texte, Noms(noms.begin(), noms.end() - 1));
  co_return page(c, "Modifier", vues::edition(*c.session, noms, *edition, &rendu));
}

Tache<Reponse> Application::apercuNouvelArticle(Contexte& c) {
  SessionWeb& s = *c.session;
  Noms noms = vues::nomsDuChemin(champ(c.champs, "chemin"), s.racine());
  // A path that names no node (an empty, "." or ".." name) previews in the root.
  if (std::any_of(noms.begin(), noms.end(),
                  [](const std::string& n) { return n.empty() || n == "." || n == ".."; })) {
    noms = {s.racine()};
  }
  const std::string texte = sansRetoursChariot(champ(c.champs, "texte"));
  const Html rendu = co_await pagesliees::rendre(s, texte, noms);
  co_return page(c, "Nouvel article",
                 vues::nouvelArticle(s, noms, champ(c.champs, "nom"), texte, &rendu));
}
