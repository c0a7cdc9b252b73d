#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "protocol/decoupeur.h"
#include "protocol/echanges.h"
#include "web/asio.h"
#include "web/connexionwiki.h"
#include "web/tour.h"

// Where the wiki server is and how long to wait for it.
struct Reglages {
  std::string hote = "127.0.0.1";
  std::string port = "12241";
  std::chrono::milliseconds delaiReponse{10000};
  std::chrono::milliseconds delaiInactivite = std::chrono::minutes(30);
  // The key of the anti-forgery tokens (the bytes of a file); empty: a random one at start.
  std::string cleJetons;
  // The guest account visitors read through (empty: none) and its password's digest text,
  // kept in memory only.
  std::string invite;
  std::string digestInvite;
};

// The outcome of opening an identified connection (codes 00 and 01).
struct Identification {
  // kInvalide: the name or the digest cannot make a request (too long...): nothing sent.
  enum class Etat { kOk, kRefus, kInjoignable, kComplet, kSansReponse, kInvalide };
  Etat etat = Etat::kInjoignable;
  std::shared_ptr<ConnexionWiki> connexion;
  std::string racine;  // the root's name, from "t<root>"
  std::string texte;   // the server's sentence when it refused or was full
};

// Connects and sends 00 (or 01 when `inscrire`) with `digest`; unprompted messages of the
// connection go to `arrivee` from then on.
Tache<Identification> identifierConnexion(asio::any_io_executor executeur, const Reglages& reglages,
                                          bool inscrire, const std::string& nom,
                                          const std::string& digest,
                                          ConnexionWiki::Arrivee arrivee);

class CompteWeb;
// The callback that hands a connection's unprompted messages to the account, if it still
// exists. (Built outside coroutines: GCC 12 miscopies lambda captures made inside them.)
ConnexionWiki::Arrivee arriveesVers(std::weak_ptr<CompteWeb> compte);

// The outcome of one command on the wiki connection.
struct Resultat {
  // kPerdue: the server no longer takes the user (the session ends); kInjoignable: the
  // connection is gone and cannot be opened again now (a reboot): the session stays and
  // tries again at its next request.
  // kRefusee: the request could not be sent as it is (too long for one read of the
  // server...), nothing sent, the reason in `texte`.
  enum class Etat { kOk, kPerdue, kInjoignable, kSansReponse, kRefusee };
  Etat etat = Etat::kOk;
  std::string texte;
  bool ok() const { return etat == Etat::kOk; }
};

// A message that arrived unprompted, kept until the user marks it read.
struct MessageRecu {
  std::uint64_t id = 0;
  Message::Genre genre = Message::Genre::kMessage;
  std::string texte;  // without its marker
};

// A live stream (server-sent events) waiting for arrivals.
struct Abonne {
  explicit Abonne(asio::any_io_executor executeur) : signal(executeur) {}
  asio::steady_timer signal;
  bool ferme = false;
};

// An article being edited: mdArt's exchange held open on a connection of its own, between
// the text sent to the browser and the one it saves.
struct Edition {
  std::string id;
  std::vector<std::string> noms;  // the article's node path
  std::string texte;              // the text its page shows: the article's, then the last previewed
  bool lisible = true;            // false: the user may write it, not read it (no text shown)
  std::shared_ptr<ConnexionWiki> connexion;
  // The exchange, waiting for the text to upload.
  echanges::Deroulement deroulement = echanges::Deroulement::edition(true);
  std::chrono::steady_clock::time_point debut;
  int pagesOuvertes = 0;  // live streams of the edit page
  std::optional<std::chrono::steady_clock::time_point> fermeeDepuis;
};

// A signed-in user as wikiweb holds him: one wiki connection shared by all his browser
// sessions (his pages and devices), the messages that arrived on it, his edits in progress
// (each on a connection of its own, at most kEditionsMax) and the live streams to wake. It
// lives on one event loop, as do all his sessions: everything but executeur(),
// utilisateur() and terminee() is used from that loop's thread only. The exchanges on the
// shared connection take turns (Tour).
class CompteWeb : public std::enable_shared_from_this<CompteWeb> {
 public:
  static constexpr std::size_t kEditionsMax = 3;

  CompteWeb(asio::any_io_executor executeur, const Reglages& reglages, std::string utilisateur);
  ~CompteWeb();
  CompteWeb(const CompteWeb&) = delete;
  CompteWeb& operator=(const CompteWeb&) = delete;

  const asio::any_io_executor& executeur() const { return executeur_; }
  const std::string& utilisateur() const { return utilisateur_; }
  const std::string& groupe() const { return groupe_; }
  const std::string& racine() const { return racine_; }
  bool administrateur() const { return administrateur_; }

  // Signs in (or registers, when `inscrire`) with `digest`. A connection already open with
  // that digest serves the new session as it is; otherwise the server judges, and the
  // connection it accepts becomes the account's. kOk, or the server's outcome with its
  // sentence in `*texte`.
  Tache<Identification::Etat> entrer(bool inscrire, std::string digest, std::string* texte);
  // Closes the wiki connection, the edits and the live streams: the account is over.
  void terminer();
  bool terminee() const { return terminee_; }

  // See SessionWeb, which forwards these.
  Tache<Resultat> commande(int code, std::vector<std::string> champs);
  Tache<Resultat> commande(int code) { return commande(code, std::vector<std::string>()); }
  Tache<Resultat> commandeSansReponse(int code);
  Tache<Resultat> lireTexte(int code, std::vector<std::string> champs, bool* lu);
  Tache<Resultat> renommerArticle(std::vector<std::string> champs);
  Tache<Resultat> creerArticle(const std::string& categorie, const std::string& nom,
                               std::string texte);
  Tache<Resultat> joindreFichier(const std::string& categorie, const std::string& nom,
                                 std::string_view octets);
  Tache<void> actualiserGroupe();
  // After a password change the server confirmed: the edit connections and a sign-in
  // that finds this connection open identify with the new digest.
  void changerDigest(std::string digest) { digest_ = std::move(digest); }
  bool groupePerime() const { return groupePerime_; }
  // The node paths the user follows as last read (47), for the follow button of every
  // article and category page: kept until he sends a change (Application forgets them at
  // each POST) or a notice comes (a followed node renamed, moved or removed is told so).
  const std::optional<std::set<std::string>>& suivis() const { return suivis_; }
  void garderSuivis(std::set<std::string> suivis) { suivis_ = std::move(suivis); }
  void oublierSuivis() { suivis_.reset(); }

  Tache<std::shared_ptr<Edition>> ouvrirEdition(const std::vector<std::string>& noms,
                                                std::string* refus);
  std::shared_ptr<Edition> edition(const std::string& id) const;
  std::shared_ptr<Edition> editionDe(const std::vector<std::string>& noms) const;
  Tache<Resultat> enregistrerEdition(const std::string& id, std::string texte);
  void finirEdition(const std::string& id);
  void surveillerEditions(std::chrono::steady_clock::time_point maintenant,
                          std::chrono::seconds graceSansPage);
  // The wiki connections the account holds now: its own, while it is not over, and one
  // per edit open. Read from any thread.
  int connexionsTenues() const { return terminee_ ? 0 : 1 + editionsOuvertes_; }

  const std::vector<MessageRecu>& messages() const { return messages_; }
  std::uint64_t dernierMessage() const { return prochainMessage_ - 1; }
  void marquerLus(std::uint64_t jusqua);
  void ajouterMessage(const Message& message);
  void abonner(const std::shared_ptr<Abonne>& abonne);
  void desabonner(const std::shared_ptr<Abonne>& abonne);

 private:
  // mkArt's and joindre's exchange up to the upload, which `televersement` sends (and
  // reads the final reply of) when the server invites it.
  Tache<Resultat> creation(
      int code, const std::string& categorie, const std::string& nom,
      const std::function<Tache<Resultat>(echanges::Deroulement&)>& televersement);
  Tache<Resultat> echange(const std::function<Tache<Resultat>()>& etapes);
  Resultat perdue();
  Resultat coupee();
  void reveiller();
  // The server takes the user for gone when any of his connections closes: once an edit's
  // connection ends, the main one identifies again, so that messages keep coming live
  // instead of being held as mail.
  void apresEdition();
  static Tache<void> reidentifier(std::shared_ptr<CompteWeb> compte);

  const asio::any_io_executor executeur_;
  const Reglages& reglages_;
  const std::string utilisateur_;
  std::string digest_;  // kept in memory only, to identify the edit connections
  std::string racine_ = "root";
  std::string groupe_;
  bool administrateur_ = false;
  std::atomic<bool> terminee_ = false;  // read from other threads too (the session table)
  bool groupePerime_ = false;
  std::optional<std::set<std::string>> suivis_;
  std::shared_ptr<ConnexionWiki> connexion_;
  Tour tour_;
  std::vector<MessageRecu> messages_;
  std::uint64_t prochainMessage_ = 1;
  std::vector<std::weak_ptr<Abonne>> abonnes_;
  std::map<std::string, std::shared_ptr<Edition>> editions_;
  std::atomic<int> editionsOuvertes_ = 0;  // editions_'s size, for other threads
};
