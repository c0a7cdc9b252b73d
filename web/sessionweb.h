#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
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
};

// The outcome of opening an identified connection (codes 00 and 01).
struct Identification {
  enum class Etat { kOk, kRefus, kInjoignable, kComplet, kSansReponse };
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

class SessionWeb;
// The callback that hands a connection's unprompted messages to the session, if it still
// exists. (Built outside coroutines: GCC 12 miscopies lambda captures made inside them.)
ConnexionWiki::Arrivee arriveesVers(std::weak_ptr<SessionWeb> session);

// The outcome of one command on the wiki connection.
struct Resultat {
  // kPerdue: the server no longer takes the user (the session ends); kInjoignable: the
  // connection is gone and cannot be opened again now (a reboot): the session stays and
  // tries again at its next request.
  enum class Etat { kOk, kPerdue, kInjoignable, kSansReponse };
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
  std::string texte;              // the text as it was when the exchange began
  std::shared_ptr<ConnexionWiki> connexion;
  // The exchange, waiting for the text to upload.
  echanges::Deroulement deroulement = echanges::Deroulement::edition(true);
  std::chrono::steady_clock::time_point debut;
  int pagesOuvertes = 0;  // live streams of the edit page
  std::optional<std::chrono::steady_clock::time_point> fermeeDepuis;
};

// One browser's session. Before sign-in it only holds the anti-forgery token; once signed
// in, it holds its user's connection to the wiki server, the messages that arrived, the
// edits in progress and the live streams to wake.
class SessionWeb : public std::enable_shared_from_this<SessionWeb> {
 public:
  SessionWeb(asio::any_io_executor executeur, const Reglages& reglages);
  ~SessionWeb();
  SessionWeb(const SessionWeb&) = delete;
  SessionWeb& operator=(const SessionWeb&) = delete;

  // The event loop the session lives on: everything but id(), executeur(), identifiee(),
  // terminee() and derniereActivite() is used from that loop's thread only.
  const asio::any_io_executor& executeur() const { return executeur_; }
  const std::string& id() const { return id_; }
  const std::string& jeton() const { return jeton_; }
  bool identifiee() const { return identifiee_; }
  const std::string& utilisateur() const { return utilisateur_; }
  const std::string& groupe() const { return groupe_; }
  const std::string& racine() const { return racine_; }
  bool administrateur() const { return administrateur_; }

  // Takes the identified connection; learns the user's group and whether he administers.
  Tache<void> demarrer(Identification identification, const std::string& utilisateur,
                       const std::string& digest);
  // Closes the wiki connection, the edits and the live streams.
  void terminer();
  bool terminee() const { return terminee_; }

  // One request and its reply. A lost connection ends the session. (The fields are taken
  // by value: GCC 12 cannot compile a braced list inside a co_await expression, so callers
  // build them first.)
  Tache<Resultat> commande(int code, std::vector<std::string> champs);
  Tache<Resultat> commande(int code) { return commande(code, std::vector<std::string>()); }
  // A request that the server answers by closing every connection (reboot, crash).
  Tache<Resultat> commandeSansReponse(int code);
  // cat's exchange: the article's text, or the server's refusal in `texte` with `*lu` false.
  Tache<Resultat> lireArticle(const std::string& categorie, const std::string& nom, bool* lu);
  // The same reading exchange for another command (history, diff, recent changes, search):
  // the text, or the server's single reply in `texte` with `*lu` false.
  Tache<Resultat> lireTexte(int code, std::vector<std::string> champs, bool* lu);
  // mkArt's exchange with its upload.
  Tache<Resultat> creerArticle(const std::string& categorie, const std::string& nom,
                               std::string texte);
  // joindre's exchange: the bytes (any value) uploaded as they are, in large pieces.
  Tache<Resultat> joindreFichier(const std::string& categorie, const std::string& nom,
                                 std::string_view octets);
  // Re-reads the user's group (after a group command).
  Tache<void> actualiserGroupe();
  // True when a notice arrived since: the group may have changed (accepted, renamed,
  // removed, expelled).
  bool groupePerime() const { return groupePerime_; }

  // Opens mdArt's exchange on a new connection. On success the edit; otherwise the
  // server's sentence (the article is being edited, no right...) in `*refus`.
  Tache<std::shared_ptr<Edition>> ouvrirEdition(const std::vector<std::string>& noms,
                                                std::string* refus);
  std::shared_ptr<Edition> edition(const std::string& id) const;
  // The edit of this session already open on that article (a reloaded edit page), or null.
  std::shared_ptr<Edition> editionDe(const std::vector<std::string>& noms) const;
  // Sends the new text and ends the exchange; the server's final sentence.
  Tache<Resultat> enregistrerEdition(const std::string& id, std::string texte);
  // Ends the exchange without a new text: the server keeps the former one, the lock goes.
  void finirEdition(const std::string& id);
  // The edits whose page is gone or that are older than the idle limit end.
  void surveillerEditions(std::chrono::steady_clock::time_point maintenant,
                          std::chrono::seconds graceSansPage);

  // What the session last saw a node path to be, so that a page asks the server the
  // right question first (an article's page is then one exchange, not two).
  enum class Genre { kInconnu, kCategorie, kArticle };
  Genre genreConnu(const std::string& chemin) const;
  void noterGenre(const std::string& chemin, Genre genre);

  // Messages.
  const std::vector<MessageRecu>& messages() const { return messages_; }
  std::uint64_t dernierMessage() const { return prochainMessage_ - 1; }
  void marquerLus(std::uint64_t jusqua);
  void ajouterMessage(const Message& message);
  void abonner(const std::shared_ptr<Abonne>& abonne);
  void desabonner(const std::shared_ptr<Abonne>& abonne);

  // The outcome shown once on the next page.
  struct Avis {
    std::string texte;
    bool erreur = false;
  };
  void ajouterAvis(std::string texte, bool erreur) { avis_.push_back({std::move(texte), erreur}); }
  std::vector<Avis> prendreAvis() { return std::exchange(avis_, {}); }

  void toucher() { derniereActivite_ = std::chrono::steady_clock::now(); }
  std::chrono::steady_clock::time_point derniereActivite() const { return derniereActivite_; }

 private:
  Tache<Resultat> echange(const std::function<Tache<Resultat>()>& etapes);
  Resultat perdue();
  Resultat coupee();
  void reveiller();
  // The server takes the user for gone when any of his connections closes: once an edit's
  // connection ends, the main one identifies again, so that messages keep coming live
  // instead of being held as mail.
  void apresEdition();
  static Tache<void> reidentifier(std::shared_ptr<SessionWeb> session);

  const asio::any_io_executor executeur_;
  const Reglages& reglages_;
  const std::string id_;
  const std::string jeton_;
  std::string utilisateur_;
  std::string digest_;  // kept in memory only, to identify the edit connections
  std::string racine_ = "root";
  std::string groupe_;
  bool administrateur_ = false;
  // Read from other threads too (the session table's sweep and eviction).
  std::atomic<bool> terminee_ = false;
  std::atomic<bool> identifiee_ = false;
  bool groupePerime_ = false;
  std::shared_ptr<ConnexionWiki> connexion_;
  Tour tour_;
  std::vector<MessageRecu> messages_;
  std::uint64_t prochainMessage_ = 1;
  std::vector<std::weak_ptr<Abonne>> abonnes_;
  std::map<std::string, std::shared_ptr<Edition>> editions_;
  std::vector<Avis> avis_;
  std::unordered_map<std::string, Genre> genres_;
  std::atomic<std::chrono::steady_clock::time_point> derniereActivite_;
};
