#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "web/asio.h"
#include "web/compteweb.h"

// One browser's session. A visitor's lives for one request only (nothing is stored for
// him: his forms carry a signed token); a signed-in one is made at sign-in and shares its
// user's CompteWeb (his wiki connection, messages and edits) with his other sessions. Its
// own are the outcomes to show once, what it last saw of node paths, its live streams and
// its activity. It lives on its account's loop.
class SessionWeb : public std::enable_shared_from_this<SessionWeb> {
 public:
  // A visitor's session (no account).
  SessionWeb(asio::any_io_executor executeur);
  // A signed-in session of `compte`.
  explicit SessionWeb(std::shared_ptr<CompteWeb> compte);
  ~SessionWeb();
  SessionWeb(const SessionWeb&) = delete;
  SessionWeb& operator=(const SessionWeb&) = delete;

  // The event loop the session lives on: everything but id(), executeur(), identifiee(),
  // utilisateur(), terminee() and derniereActivite() is used from that loop's thread only.
  const asio::any_io_executor& executeur() const { return executeur_; }
  const std::string& id() const { return id_; }
  // The anti-forgery token of its forms (a signed-in session's is made once, a visitor's
  // for each page).
  const std::string& jeton() const { return jeton_; }
  void poserJeton(std::string jeton) { jeton_ = std::move(jeton); }
  bool identifiee() const { return compte_ != nullptr; }
  // A visitor who reads through the guest account (wikiweb --invite): its wiki connection
  // and rights serve his pages' readings; he stays a visitor (no account, no messages, no
  // form but the sign-in's). Set on the guest account's loop, where his request runs.
  void lirePar(std::shared_ptr<CompteWeb> invite) { lecteur_ = std::move(invite); }
  bool invitee() const { return !compte_ && lecteur_; }
  const std::shared_ptr<CompteWeb>& compte() const { return compte_; }
  const std::string& utilisateur() const;
  const std::string& groupe() const;
  const std::string& racine() const;
  bool administrateur() const { return compte_ && compte_->administrateur(); }

  // Ends this session: its live streams close (the account stays for the user's other
  // sessions; the session table lets it go with the last).
  void terminer();
  bool terminee() const { return terminee_ || (compte_ && compte_->terminee()); }

  // One request and its reply. A lost connection ends the session. (The fields are taken
  // by value: GCC 12 cannot compile a braced list inside a co_await expression, so callers
  // build them first.)
  Tache<Resultat> commande(int code, std::vector<std::string> champs) {
    return lisant().commande(code, std::move(champs));
  }
  Tache<Resultat> commande(int code) { return commande(code, std::vector<std::string>()); }
  // A request that the server answers by closing every connection (reboot, crash).
  Tache<Resultat> commandeSansReponse(int code) { return compte_->commandeSansReponse(code); }
  // cat's exchange: the article's text, or the server's refusal in `texte` with `*lu` false.
  Tache<Resultat> lireArticle(const std::string& categorie, const std::string& nom, bool* lu);
  // The same reading exchange for another command (history, diff, recent changes, search):
  // the text, or the server's single reply in `texte` with `*lu` false.
  Tache<Resultat> lireTexte(int code, std::vector<std::string> champs, bool* lu) {
    return lisant().lireTexte(code, std::move(champs), lu);
  }
  // mdArt's rename (category, name, new name): its invitation, then its final reply.
  Tache<Resultat> renommerArticle(std::vector<std::string> champs) {
    return compte_->renommerArticle(std::move(champs));
  }
  // mkArt's exchange with its upload.
  Tache<Resultat> creerArticle(const std::string& categorie, const std::string& nom,
                               std::string texte) {
    return compte_->creerArticle(categorie, nom, std::move(texte));
  }
  // joindre's exchange: the bytes (any value) uploaded as they are, in large pieces.
  Tache<Resultat> joindreFichier(const std::string& categorie, const std::string& nom,
                                 std::string_view octets) {
    return compte_->joindreFichier(categorie, nom, octets);
  }
  // Re-reads the user's group (after a group command).
  Tache<void> actualiserGroupe() { return compte_->actualiserGroupe(); }
  // True when a notice arrived since: the group may have changed (accepted, renamed,
  // removed, expelled).
  bool groupePerime() const { return compte_ && compte_->groupePerime(); }

  // Opens mdArt's exchange on a new connection (at most CompteWeb::kEditionsMax for the
  // user). On success the edit; otherwise the reason (the article is being edited, no
  // right, too many edits open...) in `*refus`.
  Tache<std::shared_ptr<Edition>> ouvrirEdition(const std::vector<std::string>& noms,
                                                std::string* refus) {
    return compte_->ouvrirEdition(noms, refus);
  }
  std::shared_ptr<Edition> edition(const std::string& id) const {
    return compte_ ? compte_->edition(id) : nullptr;
  }
  // The edit of this user already open on that article (a reloaded edit page), or null.
  std::shared_ptr<Edition> editionDe(const std::vector<std::string>& noms) const {
    return compte_ ? compte_->editionDe(noms) : nullptr;
  }
  // Sends the new text and ends the exchange; the server's final sentence.
  Tache<Resultat> enregistrerEdition(const std::string& id, std::string texte) {
    return compte_->enregistrerEdition(id, std::move(texte));
  }
  // Ends the exchange without a new text: the server keeps the former one, the lock goes.
  void finirEdition(const std::string& id) {
    if (compte_) compte_->finirEdition(id);
  }

  // What the session last saw a node path to be, so that a page asks the server the
  // right question first (an article's page is then one exchange, not two).
  enum class Genre { kInconnu, kCategorie, kArticle };
  Genre genreConnu(const std::string& chemin) const;
  void noterGenre(const std::string& chemin, Genre genre);

  // The user's messages (shared by his sessions).
  const std::vector<MessageRecu>& messages() const;
  std::uint64_t dernierMessage() const { return compte_ ? compte_->dernierMessage() : 0; }
  void marquerLus(std::uint64_t jusqua) {
    if (compte_) compte_->marquerLus(jusqua);
  }
  // A live stream of this session: woken by the user's arrivals, closed with the session.
  void abonner(const std::shared_ptr<Abonne>& abonne);
  void desabonner(const std::shared_ptr<Abonne>& abonne);
  // The live streams open now: one per page of this browser that shows the live area
  // (with JavaScript). Read from any thread.
  int fluxOuverts() const { return fluxOuverts_; }

  // The outcome shown once on the next page.
  struct Avis {
    std::string texte;
    bool erreur = false;
  };
  void ajouterAvis(std::string texte, bool erreur) { avis_.push_back({std::move(texte), erreur}); }
  std::vector<Avis> prendreAvis() { return std::exchange(avis_, {}); }
  const std::vector<Avis>& avisEnAttente() const { return avis_; }
  // The fields of a form whose command was not sent (refused before it left, or by the
  // server with nothing done), given back once to the next page that shows that form.
  void garderSaisie(std::string commande, std::map<std::string, std::string> champs) {
    saisie_ = {std::move(commande), std::move(champs)};
  }
  // The value a kept form of `commande` had in `champ`, or empty.
  std::string saisie(std::string_view commande, const std::string& champ) const {
    if (saisie_.first != commande) return {};
    const auto trouve = saisie_.second.find(champ);
    return trouve == saisie_.second.end() ? std::string() : trouve->second;
  }
  void oublierSaisie() { saisie_ = {}; }
  // The command whose form is kept, or empty.
  const std::string& commandeSaisie() const { return saisie_.first; }

  void toucher() { derniereActivite_ = std::chrono::steady_clock::now(); }
  std::chrono::steady_clock::time_point derniereActivite() const { return derniereActivite_; }

 private:
  // The account whose connection a reading goes through: the user's, or the guest's.
  CompteWeb& lisant() const { return compte_ ? *compte_ : *lecteur_; }

  const asio::any_io_executor executeur_;
  const std::shared_ptr<CompteWeb> compte_;
  std::shared_ptr<CompteWeb> lecteur_;
  const std::string id_;
  std::string jeton_;
  std::atomic<bool> terminee_ = false;  // read from other threads too (the session table)
  std::vector<std::weak_ptr<Abonne>> abonnes_;
  std::atomic<int> fluxOuverts_ = 0;  // abonnes_'s size, for other threads
  std::vector<Avis> avis_;
  std::pair<std::string, std::map<std::string, std::string>> saisie_;
  std::unordered_map<std::string, Genre> genres_;
  std::atomic<std::chrono::steady_clock::time_point> derniereActivite_;
};
