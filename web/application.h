#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "web/asio.h"
#include "web/formulaire.h"
#include "web/html.h"
#include "web/jetons.h"
#include "web/sessions.h"
#include "web/tour.h"

// What the HTTP layer hands to the application: one request, already read within limits.
struct Requete {
  http::verb methode = http::verb::get;
  std::string chemin;   // the target before "?"
  std::string requete;  // after "?"
  std::string corps;
  std::string cookie;
  std::string origine;      // the Origin header, empty when absent
  std::string hote;         // the Host header
  std::string typeContenu;  // the Content-Type header (the upload form's boundary)
  std::string adresse;      // the client's address
  bool tls = false;
};

// What the application answers: a page, a redirection, or a live stream to hold.
struct Reponse {
  http::status statut = http::status::ok;
  std::string type = "text/html; charset=utf-8";
  std::string corps;
  std::string lieu;      // Location of a redirection
  std::string permises;  // Allow, of a 405
  // Set-Cookie values, one header each.
  std::vector<std::string> cookies;
  bool enCache = false;
  // An attached file's own answer: the file route's headers (a sandbox for any content,
  // nothing loaded by it), and Content-Disposition when not empty.
  bool fichier = false;
  std::string disposition;
  // A live stream of that session's messages (text/event-stream).
  std::shared_ptr<SessionWeb> flux;
  std::shared_ptr<Edition> editionSuivie;
  std::uint64_t depuis = 0;
};

// The pages and commands of the web front end over the wiki server. Shared by the event
// loops: a request is handled on the loop of its session (see sessionDe).
class Application {
 public:
  explicit Application(Reglages reglages);
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The loop of the session the request's cookies name, or null for a request of a new
  // visitor (handled on any loop; its session then lives there).
  // The signed-in session the request's cookie names, or null (a visitor, handled on any
  // loop). Thread safe; its executeur() and utilisateur() may be read from any thread.
  std::shared_ptr<SessionWeb> sessionDe(const Requete& requete);
  // Handles the request; runs on the loop of sessionDe()'s session, when it gave one.
  Tache<Reponse> traiter(Requete requete);
  // The loop where visitors reading without an account are served (wikiweb --invite): the
  // guest account's, given once before serving. lieuDesVisiteurs() is where a visitor's
  // request of that method runs (null: any loop).
  void accueillirInvites(asio::any_io_executor boucle);
  asio::any_io_executor lieuDesVisiteurs(http::verb methode) const;
  Sessions& sessions() { return sessions_; }
  // At shutdown, on each loop: ends its sessions, and on the guests' loop the guest
  // account's connection (a loop ends only once nothing of it is left open).
  void terminer(const asio::any_io_executor& boucle);
  const Reglages& reglages() const { return reglages_; }

  // The signed-in session's cookie: set at sign-in and registration only, cleared at
  // sign-out. A visitor not signed in holds the other one, a random value that his forms'
  // tokens are bound to (nothing is stored for him), so that a request arriving without
  // the session cookie (SameSite=Strict keeps it off links from other sites) never
  // replaces it. The outcome a visitor is to see on his next page travels, signed, in the
  // third.
  static constexpr std::string_view kCookie = "wikiweb_session";
  static constexpr std::string_view kCookieVisiteur = "wikiweb_visiteur";
  static constexpr std::string_view kCookieAvis = "wikiweb_avis";
  // The name a visitor typed in the sign-in or registration form refused, given back to
  // that form once (signed like the outcome; never the password).
  static constexpr std::string_view kCookieSaisie = "wikiweb_saisie";

 private:
  struct Contexte;
  struct Route;
  // The route table: every address, its method and its handler.
  static const std::vector<Route>& routes();
  Tache<Reponse> router(Contexte& c);
  Reponse pageConnexion(Contexte& c);
  // "/": the user's root category.
  Reponse accueil(Contexte& c);
  Tache<Reponse> connexion(Contexte& c, bool inscrire);
  Reponse deconnexion(Contexte& c);
  Tache<Reponse> noeud(Contexte& c, const std::vector<std::string>& noms);
  // The article's page; `*categorie` true (and no page) when the path names a category.
  Tache<Reponse> article(Contexte& c, const std::vector<std::string>& noms, bool* categorie);
  Tache<Reponse> brut(Contexte& c, const std::vector<std::string>& noms);
  Tache<Reponse> droits(Contexte& c, const std::vector<std::string>& noms);
  Reponse nouvelArticle(Contexte& c, const std::vector<std::string>& noms);
  // POST: opens the edit (the lock, a connection of its own), then its page.
  Tache<Reponse> ouvrirEdition(Contexte& c, const std::vector<std::string>& noms);
  // GET: the page of an edit already open, or the button that opens one.
  Reponse pageEdition(Contexte& c, const std::vector<std::string>& noms);
  // A text that was not saved, handed back with the reason.
  Reponse texteRendu(Contexte& c, const std::vector<std::string>& noms, const std::string& texte,
                     std::string_view raison);
  // The confirmation page of a category's removal that would take its elements with it.
  Tache<Reponse> confirmationSuppression(Contexte& c);
  Tache<Reponse> enregistrerEdition(Contexte& c, const std::vector<std::string>& noms);
  // The previews (POSTs that change nothing): the edit page with `texte` rendered above
  // its form, the edit kept open; the new-article form with its text rendered.
  Tache<Reponse> apercuEdition(Contexte& c, const std::vector<std::string>& noms,
                               std::shared_ptr<Edition> edition, std::string texte);
  Tache<Reponse> apercuNouvelArticle(Contexte& c);
  Reponse finirEdition(Contexte& c);
  Tache<Reponse> action(Contexte& c, std::string_view commande);
  Tache<Reponse> recherche(Contexte& c);
  Tache<Reponse> connectes(Contexte& c);
  Tache<Reponse> groupes(Contexte& c);
  Reponse messages(Contexte& c);
  Reponse messagesLus(Contexte& c);
  Tache<Reponse> administration(Contexte& c);
  // The confirmation pages of the crash (`crash`) and of the reboot.
  Reponse confirmationArret(Contexte& c, bool crash);
  Reponse flux(Contexte& c);
  // The history of an article, one revision, the differences of two, the recent changes
  // and the search in the texts.
  Tache<Reponse> historique(Contexte& c, const std::vector<std::string>& noms);
  Tache<Reponse> revision(Contexte& c, const std::vector<std::string>& noms);
  Tache<Reponse> difference(Contexte& c, const std::vector<std::string>& noms);
  Tache<Reponse> modifications(Contexte& c);
  // The trash of a category (48) with a restore form per node; the move page of a node,
  // with the categories the user may write to; the password change.
  Tache<Reponse> corbeille(Contexte& c, const std::vector<std::string>& noms);
  Tache<Reponse> pageDeplacer(Contexte& c, const std::vector<std::string>& noms);
  Reponse pageMotDePasse(Contexte& c);
  Tache<Reponse> changerMotDePasse(Contexte& c);
  // Whether the user follows the node at `chemin` (its protocol path); the "Mes suivis"
  // page.
  Tache<bool> suit(Contexte& c, const std::string& chemin);
  Tache<Reponse> mesSuivis(Contexte& c);
  Tache<Reponse> chercher(Contexte& c);
  // The attached files (vuefichiers.cpp): a file's own answer, and the upload form's POST.
  Tache<Reponse> fichier(Contexte& c, const std::vector<std::string>& noms);
  Tache<Reponse> joindre(Contexte& c, const std::vector<std::string>& noms);

  Reponse page(Contexte& c, std::string_view titre, const Html& contenu);
  Reponse echecWiki(Contexte& c, const Resultat& resultat);
  Reponse vers(Contexte& c, std::string lieu);
  // A visitor's session for this request only, with its cookie and token.
  void nouveauVisiteur(Contexte& c);
  // The outcome a visitor's next page shows: taken from its cookie, and put back in it.
  void lireAvisVisiteur(Contexte& c);
  void garderAvisVisiteur(Contexte& c);
  static void poserCookie(Contexte& c, std::string_view nom, std::string_view valeur);
  static Reponse statique(std::string_view chemin);

  // The guest account, identified at its first reading and again once it is lost; the
  // reason in `*raison` when the server does not take it. On boucleInvite_ only.
  Tache<std::shared_ptr<CompteWeb>> compteInvite(std::string* raison);

  Reglages reglages_;
  Sessions sessions_;
  const CleJetons cle_;
  asio::any_io_executor boucleInvite_;
  std::unique_ptr<Tour> tourInvite_;
  std::shared_ptr<CompteWeb> invite_;
  bool invitesFinis_ = false;  // after terminer(): no guest account is made any more
};
