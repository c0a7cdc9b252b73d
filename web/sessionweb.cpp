/*
 * Holds one browser's state and forwards to the account what the user's sessions share. A null
 * compte_ marks a visitor, for whom the accessors fall back on constants or, for the root, on the
 * guest account. Live streams are held weakly and registered both here and with the account, so
 * abonner(), desabonner() and terminer() keep the two lists in step.
 */
#include "web/sessionweb.h"

#include "web/codes.h"
#include "web/jetons.h"

namespace {

// Node kinds remembered per session; the memory starts over beyond this.
constexpr std::size_t kGenresMax = 512;

// The accessors return references, so their fallbacks must outlive the call.
const std::string kVide;
const std::vector<MessageRecu> kAucunMessage;

}  // namespace

SessionWeb::SessionWeb(asio::any_io_executor executeur)
    : executeur_(std::move(executeur)),
      id_(nouveauJeton()),
      derniereActivite_(std::chrono::steady_clock::now()) {}

// executeur_ is declared before compte_, hence initialized first: it reads `compte` before the
// move empties it.
SessionWeb::SessionWeb(std::shared_ptr<CompteWeb> compte)
    : executeur_(compte->executeur()),
      compte_(std::move(compte)),
      id_(nouveauJeton()),
      derniereActivite_(std::chrono::steady_clock::now()) {}

SessionWeb::~SessionWeb() {
  // Only a timer's cancel can throw here, on a failure left to nobody: a destructor never
  // lets it out.
  try {
    terminer();
  } catch (...) {
  }
}

const std::string& SessionWeb::utilisateur() const {
  return compte_ ? compte_->utilisateur() : kVide;
}

const std::string& SessionWeb::groupe() const { return compte_ ? compte_->groupe() : kVide; }

const std::string& SessionWeb::racine() const {
  static const std::string kRacine = "root";
  if (compte_) return compte_->racine();
  return lecteur_ ? lecteur_->racine() : kRacine;
}

// Runs once; later calls, the destructor's included, return at once. It does not give back the
// hold on the account: Sessions does that.
void SessionWeb::terminer() {
  if (terminee_) return;
  terminee_ = true;
  for (auto& faible : abonnes_) {
    if (auto abonne = faible.lock()) {
      // The account's list directly, not this class's desabonner(), which would erase from
      // abonnes_ during the loop.
      if (compte_) compte_->desabonner(abonne);
      // Set before the cancel, so that whoever the signal wakes already finds the stream closed.
      abonne->ferme = true;
      abonne->signal.cancel();
    }
  }
  abonnes_.clear();
  fluxOuverts_ = 0;
}

Tache<Resultat> SessionWeb::lireArticle(const std::string& categorie, const std::string& nom,
                                        bool* lu) {
  // cat's reading exchange is every text reading's: one implementation.
  std::vector<std::string> champs = {categorie, nom};
  return lireTexte(codes::kCat, std::move(champs), lu);
}

SessionWeb::Genre SessionWeb::genreConnu(const std::string& chemin) const {
  const auto trouve = genres_.find(chemin);
  return trouve == genres_.end() ? Genre::kInconnu : trouve->second;
}

void SessionWeb::noterGenre(const std::string& chemin, Genre genre) {
  // Clears even when `chemin` is already known. Losing the memory is harmless: genreConnu() then
  // answers kInconnu.
  if (genres_.size() >= kGenresMax) genres_.clear();
  genres_[chemin] = genre;
}

const std::vector<MessageRecu>& SessionWeb::messages() const {
  return compte_ ? compte_->messages() : kAucunMessage;
}

void SessionWeb::abonner(const std::shared_ptr<Abonne>& abonne) {
  abonnes_.push_back(abonne);
  fluxOuverts_ = static_cast<int>(abonnes_.size());
  if (compte_) compte_->abonner(abonne);
}

void SessionWeb::desabonner(const std::shared_ptr<Abonne>& abonne) {
  // Also drops the streams that died without unsubscribing, so the count below is right again.
  std::erase_if(abonnes_, [&](const std::weak_ptr<Abonne>& f) {
    auto a = f.lock();
    return !a || a == abonne;
  });
  fluxOuverts_ = static_cast<int>(abonnes_.size());
  if (compte_) compte_->desabonner(abonne);
}
