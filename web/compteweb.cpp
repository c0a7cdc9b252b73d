/*
 * Keeps one wiki user connected to the server for his web sessions: a main connection on which
 * commands take turns, and a further connection for an open article edit. A command is built and
 * checked first, then run inside echange(), which waits for the turn, reopens a closed connection
 * and closes one that timed out. Exchanges of several steps are driven by derouler(), which
 * carries out what the protocol library's Deroulement asks for next. Messages from the server come
 * in through a callback, are queued in messages_ and wake the subscribers. entrer() must succeed
 * before any command, and terminer() is final: nothing here clears terminee_.
 */
#include "web/compteweb.h"

#include "protocol/echanges.h"
#include "protocol/protocole.h"
#include "web/codes.h"
#include "web/demandes.h"
#include "web/jetons.h"
#include "web/listesgroupes.h"

namespace {

// Unread messages kept per user; the oldest go first beyond this.
constexpr std::size_t kMessagesMax = 200;
// The number in this sentence is plain text, not derived from kEditionsMax: a change of that limit
// needs a change here too.
constexpr std::string_view kTropDEditions =
    "Vous modifiez déjà 3 articles : enregistrez ou abandonnez l'une de ces modifications "
    "avant d'en ouvrir une autre.";

// Every request goes through the builder: one that the server would not read as that
// one request is refused here, before anything is sent, with the builder's reason.
Demande requete(int code, const std::vector<std::string>& champs) {
  return construireDemande(code, champs);
}

// A request refused before it is sent: the reason for the person.
Resultat refusee(const Demande& demande) {
  return Resultat{Resultat::Etat::kRefusee, demande.refus};
}

// Joins every name but the last with '/': {"A", "B", "art"} gives "A/B", and a single name gives
// an empty string. Writing the test as i + 1 < size() keeps an empty list from wrapping below
// zero.
std::string categorieDe(const std::vector<std::string>& noms) {
  std::string categorie;
  for (std::size_t i = 0; i + 1 < noms.size(); ++i) {
    if (i > 0) categorie += '/';
    categorie += noms[i];
  }
  return categorie;
}

// Suspends this coroutine only; the loop goes on with its other work. redirect_error keeps a
// cancelled wait from throwing, and the error is not read since the pause is over either way.
Tache<void> pause(asio::any_io_executor executeur, std::chrono::milliseconds duree) {
  asio::steady_timer minuterie(executeur, duree);
  boost::system::error_code erreur;
  co_await minuterie.async_wait(asio::redirect_error(kAttendre, erreur));
}

// Keeps the last notice (the "server full" text comes as one), then passes the message on.
ConnexionWiki::Arrivee noterNotice(std::shared_ptr<std::string> derniere,
                                   ConnexionWiki::Arrivee suite) {
  // The string is shared because this callback lives as long as the connection, well beyond the
  // coroutine that reads the notice.
  return [derniere = std::move(derniere), suite = std::move(suite)](const Message& message) {
    if (message.genre == Message::Genre::kNotice) *derniere = sansMarque(message);
    if (suite) suite(message);
  };
}

}  // namespace

// Holds the account weakly: the account owns the connection and the connection owns this callback,
// so a shared pointer would keep all of them alive for ever. A message that comes after the
// account is gone is dropped.
ConnexionWiki::Arrivee arriveesVers(std::weak_ptr<CompteWeb> compte) {
  return [compte = std::move(compte)](const Message& message) {
    if (auto vivant = compte.lock()) vivant->ajouterMessage(message);
  };
}

// Opens a new connection and identifies or registers the user on it. `connexion` is set in the
// result only with kOk; the paths that fail after the opening close it themselves, so a caller has
// nothing to clean up.
Tache<Identification> identifierConnexion(asio::any_io_executor executeur, const Reglages& reglages,
                                          bool inscrire, const std::string& nom,
                                          const std::string& digest,
                                          ConnexionWiki::Arrivee arrivee) {
  Identification resultat;
  const int code = inscrire ? codes::kInscription : codes::kIdentification;
  const Demande demande = requete(code, {nom, digest});
  if (!demande.ok()) {
    resultat.etat = Identification::Etat::kInvalide;
    resultat.texte = demande.refus;
    co_return resultat;
  }
  auto derniereNotice = std::make_shared<std::string>();
  auto connexion =
      std::make_shared<ConnexionWiki>(executeur, noterNotice(derniereNotice, std::move(arrivee)));
  if (!co_await connexion->ouvrir(reglages.hote, reglages.port, reglages.delaiReponse)) {
    co_return resultat;
  }
  std::optional<std::string> reponse;
  if (co_await connexion->envoyer(demande.texte)) {
    reponse = co_await connexion->reponse(reglages.delaiReponse);
  }
  if (!reponse) {
    // A full server says so in a notice and gives no reply, so the last notice is what tells a
    // full server from a silent one.
    const bool complet = derniereNotice->find(codes::kServeurComplet) != std::string::npos;
    resultat.etat = complet ? Identification::Etat::kComplet : Identification::Etat::kSansReponse;
    resultat.texte = *derniereNotice;
    connexion->fermer();
    co_return resultat;
  }
  // A success is the mark followed by the user's root category. The mark alone counts as a
  // refusal, so `racine` is never empty with kOk.
  if (reponse->size() > 1 && (*reponse)[0] == codes::kSucces) {
    resultat.etat = Identification::Etat::kOk;
    resultat.racine = reponse->substr(1);
    resultat.connexion = std::move(connexion);
  } else {
    resultat.etat = Identification::Etat::kRefus;
    resultat.texte = *reponse;
    connexion->fermer();
  }
  co_return resultat;
}

// Opens nothing: connexion_ stays null until entrer() succeeds, and a command run before that ends
// the account through perdue().
CompteWeb::CompteWeb(asio::any_io_executor executeur, const Reglages& reglages,
                     std::string utilisateur)
    : executeur_(executeur),
      reglages_(reglages),
      utilisateur_(std::move(utilisateur)),
      tour_(executeur) {}

CompteWeb::~CompteWeb() {
  // Only a timer's cancel can throw here, on a failure left to nobody: a destructor never
  // lets it out.
  try {
    terminer();
  } catch (...) {
  }
}

// Signs a further session in to this account. With the same digest and an open connection nothing
// is sent for it; otherwise, and for any registration, the server decides on a new connection.
// `*texte` is written only when that identification fails.
Tache<Identification::Etat> CompteWeb::entrer(bool inscrire, std::string digest,
                                              std::string* texte) {
  bool nouvelle = false;
  {
    co_await tour_.prendre();
    // The turn is held while the connection is checked and replaced, so no command can be using it
    // then. The block ends before actualiserGroupe(), whose commands need the same turn through
    // echange().
    TourPris tour(tour_);
    // An account ended meanwhile (its last session left, or the server let the user go)
    // is not taken up again: the session table gives a new one.
    if (terminee_) co_return Identification::Etat::kInjoignable;
    const bool ouverte = connexion_ && connexion_->ouverte() && !terminee_;
    // A digest unlike the stored one is not refused here: the server judges it, and the connection
    // in use stays untouched unless the new identification succeeds.
    if (inscrire || !ouverte || !egauxEnTempsConstant(digest, digest_)) {
      Identification identification = co_await identifierConnexion(
          executeur_, reglages_, inscrire, utilisateur_, digest, arriveesVers(weak_from_this()));
      if (identification.etat != Identification::Etat::kOk) {
        *texte = identification.texte;
        co_return identification.etat;
      }
      // The server took the former connection's user for gone when it closed: the new
      // one is identified after that.
      const bool remplace = connexion_ != nullptr;
      if (connexion_) connexion_->fermer();
      connexion_ = std::move(identification.connexion);
      // Kept for later: echange() and ouvrirEdition() identify again with it when they need a new
      // connection.
      digest_ = std::move(digest);
      racine_ = identification.racine;
      nouvelle = true;
      // Identifies once more on the new connection, now that the old one is closed. That command
      // waits for the turn still held here. After a first connection nothing was closed, so there
      // is nothing to repair.
      if (remplace) apresEdition();
    }
  }
  if (nouvelle) {
    co_await actualiserGroupe();
  }
  co_return Identification::Etat::kOk;
}

Tache<void> CompteWeb::actualiserGroupe() {
  // Cleared before the first wait, so that a notice arriving during the two commands sets it again
  // and is not lost.
  groupePerime_ = false;
  // The administrator as the server knows him: the one it gives the denounced articles to
  // (anyone else, a banned user too, gets a refusal instead of that listing). Asked again
  // with the group, since a notice may say the user was banned.
  const Resultat admin = co_await commande(codes::kLsTextes);
  administrateur_ = admin.ok() && listesgroupes::lireArticlesDenonces(admin.texte).has_value();
  const Resultat groupe = co_await commande(codes::kLsMonGroupe);
  // On failure the former group name stays, whereas administrateur_ has already fallen to false if
  // its own command failed.
  if (!groupe.ok()) co_return;
  const auto groupes = listesgroupes::lireMonGroupe(groupe.texte);
  groupe_ = groupes.empty() ? std::string() : groupes.front().nom;
}

void CompteWeb::terminer() {
  // Both perdue() and the destructor may come here after an earlier end; the second call does
  // nothing.
  if (terminee_) return;
  // Set before anything is closed, so that a coroutine resumed by the closing finds the account
  // already ended.
  terminee_ = true;
  if (connexion_) connexion_->fermer();
  for (auto& [id, edition] : editions_) edition->connexion->fermer();
  editions_.clear();
  editionsOuvertes_ = 0;
  for (auto& faible : abonnes_) {
    if (auto abonne = faible.lock()) {
      // Set before the cancel: reveiller() cancels the same signal for a mere new message, and
      // this flag is what tells the subscriber that the account has ended.
      abonne->ferme = true;
      abonne->signal.cancel();
    }
  }
  abonnes_.clear();
}

Resultat CompteWeb::perdue() {
  // The server no longer takes the user: every session of his ends.
  terminer();
  return Resultat{Resultat::Etat::kPerdue, {}};
}

// A cut connection, unlike perdue(), leaves the account alive: the next echange() finds it closed
// and opens another.
Resultat CompteWeb::coupee() { return Resultat{Resultat::Etat::kInjoignable, {}}; }

// Runs `etapes` with the turn held. A connection found closed is opened again once with
// the user's name (after a reboot of the server); one that stops answering is closed, so
// that a late reply cannot be taken for the next one's.
Tache<Resultat> CompteWeb::echange(const std::function<Tache<Resultat>()>& etapes) {
  if (!connexion_ || terminee_) co_return perdue();
  co_await tour_.prendre();
  TourPris tour(tour_);
  if (!connexion_->ouverte()) {
    Identification nouvelle = co_await identifierConnexion(
        executeur_, reglages_, false, utilisateur_, digest_, arriveesVers(weak_from_this()));
    // terminee_ is tested again because the account may have ended during the waits above; the new
    // connection is then not kept. A refusal by the server ends the account, while a full or
    // unreachable server fails this request only.
    if (nouvelle.etat == Identification::Etat::kRefus || terminee_) co_return perdue();
    if (nouvelle.etat != Identification::Etat::kOk)
      co_return Resultat{Resultat::Etat::kInjoignable, {}};
    connexion_ = std::move(nouvelle.connexion);
  }
  Resultat resultat = co_await etapes();
  if (resultat.etat == Resultat::Etat::kSansReponse) connexion_->fermer();
  co_return resultat;
}

Tache<Resultat> CompteWeb::commande(int code, std::vector<std::string> champs) {
  const Demande demande = requete(code, champs);
  if (!demande.ok()) co_return refusee(demande);
  // Capturing by reference holds here because this frame stays suspended until echange() has run
  // the steps to their end.
  co_return co_await echange([&]() -> Tache<Resultat> {
    if (!co_await connexion_->envoyer(demande.texte)) co_return coupee();
    auto reponse = co_await connexion_->reponse(reglages_.delaiReponse);
    if (!reponse) {
      // No reply on a connection still open is a timeout, and echange() then closes it. On a
      // closed one the link was cut, which is reported as unreachable.
      co_return Resultat{
          connexion_->ouverte() ? Resultat::Etat::kSansReponse : Resultat::Etat::kInjoignable, {}};
    }
    co_return Resultat{Resultat::Etat::kOk, std::move(*reponse)};
  });
}

Tache<Resultat> CompteWeb::commandeSansReponse(int code) {
  co_return co_await echange([&]() -> Tache<Resultat> {
    if (!co_await connexion_->envoyer(requete(code, {}).texte)) co_return coupee();
    // A refusal comes back as a notice; a reboot or crash closes the connection.
    auto reponse = co_await connexion_->reponse(std::chrono::milliseconds(1500));
    // Silence is a success here: no reply within 1.5 seconds, or a closed connection, gives kOk
    // with an empty text. Reporting kSansReponse instead would make echange() close a connection
    // that is still good.
    co_return Resultat{Resultat::Etat::kOk, reponse.value_or("")};
  });
}

namespace {

// Drives an exchange on `connexion` until it ends or wants the text to upload: kOk then,
// or what failed (a send, a reply that did not come in time).
Tache<Resultat::Etat> derouler(ConnexionWiki& connexion, echanges::Deroulement& deroulement,
                               std::chrono::milliseconds delai) {
  using Genre = echanges::Deroulement::Etape::Genre;
  for (;;) {
    echanges::Deroulement::Etape etape = deroulement.suivante();
    switch (etape.genre) {
      case Genre::kEnvoyer:
        if (!co_await connexion.envoyer(std::move(etape.texte))) {
          co_return Resultat::Etat::kInjoignable;
        }
        break;
      case Genre::kPause:
        co_await pause(co_await asio::this_coro::executor, echanges::kPauseApresLongueur);
        break;
      case Genre::kAttendreReponse: {
        auto reponse = co_await connexion.reponse(delai);
        // A timeout and a cut connection are not told apart here, unlike in commande(); echange()
        // closes the connection in both cases.
        if (!reponse) co_return Resultat::Etat::kSansReponse;
        deroulement.recu(std::move(*reponse));
        break;
      }
      case Genre::kPreparerLecture:
        // Does not wait: it tells the connection how many bytes of text to expect, ahead of the
        // step that reads them.
        connexion.attendreTexte(etape.octets);
        break;
      case Genre::kLireTexte: {
        auto texte = co_await connexion.texte(delai);
        if (!texte) co_return Resultat::Etat::kSansReponse;
        deroulement.recu(std::move(*texte));
        break;
      }
      case Genre::kRemettre:
        connexion.remettre(std::move(etape.texte));
        break;
      // Both stops give kOk. The caller tells them apart with fini(): false means that the server
      // is waiting for the text.
      case Genre::kDemanderTexte:
      case Genre::kFini:
        co_return Resultat::Etat::kOk;
    }
  }
}

// The upload of an exchange waiting for its text, then its final reply.
Tache<Resultat> televerser(ConnexionWiki& connexion, echanges::Deroulement& deroulement,
                           const std::string& texte, std::chrono::milliseconds delai) {
  // Goes on with an exchange that derouler() left waiting for its text. kOk means that the final
  // reply came, not that the server accepted the text: the reply itself is in resultat().
  deroulement.televerser(texte);
  const Resultat::Etat etat = co_await derouler(connexion, deroulement, delai);
  if (etat != Resultat::Etat::kOk) co_return Resultat{etat, {}};
  co_return Resultat{Resultat::Etat::kOk, deroulement.resultat()};
}

}  // namespace

// `*lu` tells a text that was read from a mere reply, both of which come back with kOk. It stays
// false on every failure, and must outlive the task.
Tache<Resultat> CompteWeb::lireTexte(int code, std::vector<std::string> champs, bool* lu) {
  *lu = false;
  const Demande demande = requete(code, champs);
  if (!demande.ok()) co_return refusee(demande);
  co_return co_await echange([&]() -> Tache<Resultat> {
    if (!co_await connexion_->envoyer(demande.texte)) co_return coupee();
    echanges::Deroulement lecture = echanges::Deroulement::lecture();
    const Resultat::Etat etat = co_await derouler(*connexion_, lecture, reglages_.delaiReponse);
    if (etat != Resultat::Etat::kOk) co_return Resultat{etat, {}};
    *lu = lecture.texteLu();
    co_return Resultat{Resultat::Etat::kOk, lecture.resultat()};
  });
}

// The same command as ouvrirEdition(), but on the main connection and run in one go: no upload
// follows, so no connection has to stay reserved for it.
Tache<Resultat> CompteWeb::renommerArticle(std::vector<std::string> champs) {
  const Demande demande = requete(codes::kMdArt, champs);
  if (!demande.ok()) co_return refusee(demande);
  co_return co_await echange([&]() -> Tache<Resultat> {
    if (!co_await connexion_->envoyer(demande.texte)) co_return coupee();
    // "#t" and the final reply may come in two reads: the exchange waits for both.
    echanges::Deroulement renommage = echanges::Deroulement::edition(false);
    const Resultat::Etat etat = co_await derouler(*connexion_, renommage, reglages_.delaiReponse);
    if (etat != Resultat::Etat::kOk) co_return Resultat{etat, {}};
    co_return Resultat{Resultat::Etat::kOk, renommage.resultat()};
  });
}

// The part common to a new article and an attached file: sends the category and name, then runs
// `televersement` if the server asks for the content. The turn is held to the end, so no other
// command slips in between the two.
Tache<Resultat> CompteWeb::creation(
    int code, const std::string& categorie, const std::string& nom,
    const std::function<Tache<Resultat>(echanges::Deroulement&)>& televersement) {
  const Demande demande = requete(code, {categorie, nom});
  if (!demande.ok()) co_return refusee(demande);
  co_return co_await echange([&]() -> Tache<Resultat> {
    if (!co_await connexion_->envoyer(demande.texte)) co_return coupee();
    echanges::Deroulement creation = echanges::Deroulement::creation();
    const Resultat::Etat etat = co_await derouler(*connexion_, creation, reglages_.delaiReponse);
    if (etat != Resultat::Etat::kOk) co_return Resultat{etat, {}};
    // Finished already means that the server answered without asking for the content, as for a
    // refusal: its reply is the result and nothing is uploaded.
    if (creation.fini()) co_return Resultat{Resultat::Etat::kOk, creation.resultat()};
    co_return co_await televersement(creation);
  });
}

Tache<Resultat> CompteWeb::creerArticle(const std::string& categorie, const std::string& nom,
                                        std::string texte) {
  // Taken out before the text reaches the exchange. joindreFichier() has no such step: a file's
  // bytes go out as they are.
  echanges::retirerOctetsNuls(&texte);
  co_return co_await creation(
      codes::kMkArt, categorie, nom, [&](echanges::Deroulement& d) -> Tache<Resultat> {
        co_return co_await televerser(*connexion_, d, texte, reglages_.delaiReponse);
      });
}

// `octets` is only a view, read again after each wait: the caller keeps the bytes alive until the
// task ends.
Tache<Resultat> CompteWeb::joindreFichier(const std::string& categorie, const std::string& nom,
                                          std::string_view octets) {
  // The pieces of the upload after its padded length, which joindre reads whole (no pause).
  static constexpr std::size_t kMorceau = std::size_t{256} * 1024;
  co_return co_await creation(
      codes::kJoindre, categorie, nom, [&](echanges::Deroulement& d) -> Tache<Resultat> {
        if (!co_await connexion_->envoyer(protocole::messageLongueur(octets.size()))) {
          co_return coupee();
        }
        // substr shortens the last piece by itself: 600 KiB go out as 256, 256 and 88. An empty
        // file sends its length and no piece.
        for (std::size_t debut = 0; debut < octets.size(); debut += kMorceau) {
          if (!co_await connexion_->envoyer(std::string(octets.substr(debut, kMorceau)))) {
            co_return coupee();
          }
        }
        // The bytes went past the exchange, straight to the connection, so it has to be told that
        // the upload is done before it can go on to the final reply.
        d.televerse();
        const Resultat::Etat fin = co_await derouler(*connexion_, d, reglages_.delaiReponse);
        if (fin != Resultat::Etat::kOk) co_return Resultat{fin, {}};
        co_return Resultat{Resultat::Etat::kOk, d.resultat()};
      });
}

// Opens an edit on a connection of its own, since the exchange stays unfinished until the text is
// saved or given up, which would block the main connection. `noms` must not be empty. On failure
// the result is null and `*refus` holds the reason.
Tache<std::shared_ptr<Edition>> CompteWeb::ouvrirEdition(const std::vector<std::string>& noms,
                                                         std::string* refus) {
  if (editions_.size() >= kEditionsMax) {
    *refus = std::string(kTropDEditions);
    co_return nullptr;
  }
  const std::string categorie = categorieDe(noms);
  const std::string& nom = noms.back();
  // The article's name is given twice, as its current and its new name, so the edit renames
  // nothing.
  const Demande demande = requete(codes::kMdArt, {categorie, nom, nom});
  if (!demande.ok()) {
    *refus = demande.refus;
    co_return nullptr;
  }
  Identification identification = co_await identifierConnexion(
      executeur_, reglages_, false, utilisateur_, digest_, arriveesVers(weak_from_this()));
  if (identification.etat != Identification::Etat::kOk) {
    *refus =
        identification.texte.empty() ? "Le serveur du wiki est injoignable." : identification.texte;
    co_return nullptr;
  }
  auto connexion = identification.connexion;
  echanges::Deroulement deroulement = echanges::Deroulement::edition(true);
  Resultat::Etat etat = Resultat::Etat::kInjoignable;
  if (co_await connexion->envoyer(demande.texte)) {
    etat = co_await derouler(*connexion, deroulement, reglages_.delaiReponse);
  }
  // Here fini() is a failure: an accepted edit stops where the server waits for the new text, a
  // refused one has its final reply. terminee_ is tested because the account may have ended during
  // the waits, and terminer() could not close a connection not yet in editions_.
  if (etat != Resultat::Etat::kOk || deroulement.fini() || terminee_) {
    const bool refuse = etat == Resultat::Etat::kOk && deroulement.fini();
    *refus = refuse ? deroulement.resultat() : "Le serveur du wiki n'a pas répondu.";
    connexion->fermer();
    co_return nullptr;
  }
  auto edition = std::make_shared<Edition>();
  edition->id = nouveauJeton();
  edition->noms = noms;
  // Read before `deroulement` is moved into the edit two lines below.
  edition->texte = deroulement.texteActuel();
  edition->connexion = std::move(connexion);
  edition->deroulement = std::move(deroulement);
  edition->debut = std::chrono::steady_clock::now();
  editions_[edition->id] = edition;
  // Kept equal to the size of editions_ wherever this code adds or removes an edit.
  editionsOuvertes_ = static_cast<int>(editions_.size());
  co_return edition;
}

std::shared_ptr<Edition> CompteWeb::edition(const std::string& id) const {
  const auto trouvee = editions_.find(id);
  return trouvee == editions_.end() ? nullptr : trouvee->second;
}

// An edit whose connection has closed is passed over but left in the table; surveillerEditions()
// removes it.
std::shared_ptr<Edition> CompteWeb::editionDe(const std::vector<std::string>& noms) const {
  for (const auto& [id, edition] : editions_) {
    if (edition->noms == noms && edition->connexion->ouverte()) return edition;
  }
  return nullptr;
}

Tache<Resultat> CompteWeb::enregistrerEdition(const std::string& id, std::string texte) {
  auto edition = this->edition(id);
  if (!edition) co_return coupee();
  // Removed before the first wait, so that a second submission or surveillerEditions() cannot
  // touch the same exchange. The local pointer keeps the edit alive. The edit is over whatever the
  // outcome: a failed save cannot be tried again under this id.
  editions_.erase(id);
  editionsOuvertes_ = static_cast<int>(editions_.size());
  echanges::retirerOctetsNuls(&texte);
  Resultat resultat =
      co_await televerser(*edition->connexion, edition->deroulement, texte, reglages_.delaiReponse);
  edition->connexion->fermer();
  apresEdition();
  co_return resultat;
}

void CompteWeb::finirEdition(const std::string& id) {
  // The copy keeps the edit alive past its removal from the table, even when `id` refers to the
  // edit's own field.
  auto edition = this->edition(id);
  if (!edition) return;
  edition->connexion->fermer();
  editions_.erase(id);
  editionsOuvertes_ = static_cast<int>(editions_.size());
  apresEdition();
}

void CompteWeb::surveillerEditions(std::chrono::steady_clock::time_point maintenant,
                                   std::chrono::seconds graceSansPage) {
  for (auto it = editions_.begin(); it != editions_.end();) {
    const Edition& e = *it->second;
    // With a grace of 60 seconds, an edit left 61 seconds ago ends and one left exactly 60 seconds
    // ago stays. Without a closing time only the two other conditions can end it.
    const bool pagePartie =
        e.pagesOuvertes == 0 && e.fermeeDepuis && maintenant - *e.fermeeDepuis > graceSansPage;
    // Counted from the opening of the edit, even while a page still shows it.
    const bool tropVieille = maintenant - e.debut > reglages_.delaiInactivite;
    if (pagePartie || tropVieille || !e.connexion->ouverte()) {
      // `e` refers to the entry itself, so it is used before the erase. erase() gives the next
      // entry, which is why only the other branch advances.
      e.connexion->fermer();
      it = editions_.erase(it);
      editionsOuvertes_ = static_cast<int>(editions_.size());
      apresEdition();
    } else {
      ++it;
    }
  }
}

// The server takes the user for gone when one of his connections closes, so he is identified again
// on the main one. Started apart from the caller, since finirEdition() and surveillerEditions()
// cannot wait; the shared pointer keeps the account alive meanwhile.
void CompteWeb::apresEdition() {
  if (terminee_ || !connexion_) return;
  asio::co_spawn(executeur_, reidentifier(shared_from_this()), asio::detached);
}

// A coroutine whose frame holds the session: a lambda's captures would not outlive it.
Tache<void> CompteWeb::reidentifier(std::shared_ptr<CompteWeb> session) {
  std::vector<std::string> champs = {session->utilisateur_, session->digest_};
  // Going through commande() makes it wait its turn instead of cutting into an exchange under way.
  // The reply is not looked at.
  co_await session->commande(codes::kIdentification, std::move(champs));
}

void CompteWeb::ajouterMessage(const Message& message) {
  // A notice of the server in the browser's words (a user's message as he wrote it).
  std::string texte(sansMarque(message));
  if (message.genre == Message::Genre::kNotice) texte = phrases::pourNavigateur(-1, texte).texte;
  // The ids only rise, so the queue stays in id order, and marquerLus() can cut it at one id.
  messages_.push_back(MessageRecu{prochainMessage_++, message.genre, std::move(texte)});
  if (message.genre == Message::Genre::kNotice) {
    // A notice may tell of a change of group or rights: what was known is only marked stale or
    // dropped here, with no command sent from inside the arrival callback.
    groupePerime_ = true;
    suivis_.reset();
  }
  // One message is added per call, so removing one is enough: the 201st pushes out the oldest.
  if (messages_.size() > kMessagesMax) messages_.erase(messages_.begin());
  reveiller();
}

// `jusqua` is included: with messages 5, 6 and 7, a call with 6 leaves 7. One that arrived after
// the page was made thus stays unread.
void CompteWeb::marquerLus(std::uint64_t jusqua) {
  std::erase_if(messages_, [jusqua](const MessageRecu& m) { return m.id <= jusqua; });
}

// The list holds subscribers weakly, so it does not keep a closed page's stream alive.
void CompteWeb::abonner(const std::shared_ptr<Abonne>& abonne) { abonnes_.push_back(abonne); }

// Also sweeps out the entries whose subscriber is already gone.
void CompteWeb::desabonner(const std::shared_ptr<Abonne>& abonne) {
  std::erase_if(abonnes_, [&](const std::weak_ptr<Abonne>& f) {
    auto a = f.lock();
    return !a || a == abonne;
  });
}

// Cancelling the signal only ends a wait in progress and carries no message. With nobody waiting
// it has no effect, so a subscriber must look at messages_ before it waits.
void CompteWeb::reveiller() {
  for (auto& faible : abonnes_) {
    if (auto abonne = faible.lock()) abonne->signal.cancel();
  }
}
