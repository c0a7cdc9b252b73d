/*
 * Keeps three things under one mutex: the signed-in sessions, the counted holds on the accounts
 * they share, and the failure counts that slow sign-ins. A hold taken by prendreCompte() passes to
 * creer(); retirer() or an eviction gives it back, and the last one returned ends the account.
 * Sign-in tries queue per account in essayer(), and the Essai's destructor hands the turn to the
 * next. The lock is released before a session or account is ended, as that work runs on the loop
 * where it lives.
 */
#include "web/sessions.h"

#include <algorithm>

#include "web/jetons.h"

namespace {

constexpr std::size_t kSessionsMax = 20000;
// The sign-in state kept, at most: the oldest idle entry goes first beyond this.
constexpr std::size_t kEntreesMax = 10000;
constexpr int kEchecsLibres = 3;
constexpr auto kAttentePremiere = std::chrono::milliseconds(500);
// Counted from the last failure, not the first, and applied by balayer() only.
constexpr auto kOubliEchecs = std::chrono::minutes(15);
// An edit page whose live stream closed is given this long to come back (the browser
// closes it when it sends the form) before its exchange ends.
constexpr auto kGraceEdition = std::chrono::seconds(10);

}  // namespace

Sessions::Sessions(const Reglages& reglages) : reglages_(reglages) {}

// An ended session may still be in the table until balayer() removes it, hence the terminee()
// test.
std::shared_ptr<SessionWeb> Sessions::trouver(const std::string& id) {
  if (!aLaFormeDUnJeton(id)) return nullptr;
  const MutexLock garde(verrou_);
  const auto trouvee = sessions_.find(id);
  if (trouvee == sessions_.end() || trouvee->second->terminee()) return nullptr;
  return trouvee->second;
}

// `executeur` counts only when an account is made: a live one stays on its own loop, so the caller
// must go by the returned account's executeur().
std::shared_ptr<CompteWeb> Sessions::prendreCompte(const std::string& nom,
                                                   const asio::any_io_executor& executeur) {
  const MutexLock garde(verrou_);
  Tenu& tenu = comptes_[nom];
  if (!tenu.compte || tenu.compte->terminee()) {
    // An ended account's holders let it go by themselves; the user gets a new one.
    tenu.compte = std::make_shared<CompteWeb>(executeur, reglages_, nom);
    // The count restarts for the new account. Late returns of the ended one do not touch it, since
    // rendreCompte() compares the pointers.
    tenu.porteurs = 0;
  }
  ++tenu.porteurs;
  return tenu.compte;
}

void Sessions::rendreCompte(const std::shared_ptr<CompteWeb>& compte) {
  if (!compte) return;
  {
    const MutexLock garde(verrou_);
    const auto trouve = comptes_.find(compte->utilisateur());
    if (trouve != comptes_.end() && trouve->second.compte == compte) {
      // Other holders remain: the account goes on.
      if (--trouve->second.porteurs > 0) return;
      comptes_.erase(trouve);
    }
  }
  // Ended on its own loop, where it lives.
  asio::dispatch(compte->executeur(), [compte] { compte->terminer(); });
}

std::shared_ptr<SessionWeb> Sessions::creer(std::shared_ptr<CompteWeb> compte) {
  auto session = std::make_shared<SessionWeb>(std::move(compte));
  std::shared_ptr<SessionWeb> chassee;
  {
    const MutexLock garde(verrou_);
    // Tested before the insertion, so the table never exceeds kSessionsMax. Finding the least
    // recently used session is a full scan, paid only when the table is full.
    if (sessions_.size() >= kSessionsMax) {
      auto plusVieille = sessions_.begin();
      for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
        if (it->second->derniereActivite() < plusVieille->second->derniereActivite())
          plusVieille = it;
      }
      chassee = std::move(plusVieille->second);
      sessions_.erase(plusVieille);
    }
    sessions_[session->id()] = session;
  }
  // The dropped session ends on its own loop, where it lives.
  if (chassee) {
    // Taken before the post, whose handler moves `chassee` away. That handler also uses `this`, so
    // the table must outlive what is queued on the loops.
    const asio::any_io_executor sienne = chassee->executeur();
    asio::post(sienne, [this, chassee = std::move(chassee)] {
      chassee->terminer();
      rendreCompte(chassee->compte());
    });
  }
  return session;
}

// Whoever removes the entry under the lock is the one who ends the session; a second call finds
// nothing and returns, so the hold on the account is given back once.
void Sessions::retirer(const std::string& id) {
  std::shared_ptr<SessionWeb> session;
  {
    const MutexLock garde(verrou_);
    const auto trouvee = sessions_.find(id);
    if (trouvee == sessions_.end()) return;
    session = std::move(trouvee->second);
    sessions_.erase(trouvee);
  }
  session->terminer();
  rendreCompte(session->compte());
}

// Returns shared copies, so that callers can call retirer(), which takes the lock and erases from
// sessions_, while they walk the result.
std::vector<std::shared_ptr<SessionWeb>> Sessions::sessionsDe(
    const asio::any_io_executor& executeur) {
  std::vector<std::shared_ptr<SessionWeb>> siennes;
  const MutexLock garde(verrou_);
  for (const auto& paire : sessions_) {
    if (paire.second->executeur() == executeur) siennes.push_back(paire.second);
  }
  return siennes;
}

void Sessions::balayer(std::chrono::steady_clock::time_point maintenant,
                       const asio::any_io_executor& executeur) {
  for (const auto& session : sessionsDe(executeur)) {
    if (session->terminee() ||
        maintenant - session->derniereActivite() > reglages_.delaiInactivite) {
      retirer(session->id());
    } else if (session->compte()) {
      // Runs once per session, so an account shared by several sessions is checked several times
      // in one sweep.
      session->compte()->surveillerEditions(maintenant, kGraceEdition);
    }
  }
  // Locked only now because retirer() above takes the lock itself. The sign-in tables belong to no
  // loop: each loop's sweep cleans them whole. A busy account entry is kept whatever its age,
  // since it holds the queue of waiting tries.
  const MutexLock garde(verrou_);
  const auto oublie = [maintenant](const Echecs& e) {
    return maintenant - e.dernier > kOubliEchecs;
  };
  std::erase_if(adresses_, [&](const auto& e) { return oublie(e.second); });
  std::erase_if(essais_,
                [&](const auto& e) { return !e.second.occupe && oublie(e.second.echecs); });
}

void Sessions::toutTerminer(const asio::any_io_executor& executeur) {
  for (const auto& session : sessionsDe(executeur)) retirer(session->id());
}

std::size_t Sessions::nombre() const {
  const MutexLock garde(verrou_);
  return sessions_.size();
}

std::size_t Sessions::comptes() const {
  const MutexLock garde(verrou_);
  return comptes_.size();
}

std::unordered_map<std::string, Sessions::Presence> Sessions::presences(
    const SessionWeb* ici) const {
  std::unordered_map<std::string, Presence> parNom;
  const MutexLock garde(verrou_);
  for (const auto& [id, session] : sessions_) {
    if (session->terminee() || !session->identifiee()) continue;
    Presence& p = parNom[session->utilisateur()];
    const int flux = session->fluxOuverts();
    p.pages += session.get() == ici ? std::max(flux, 1) : flux;
    // Assigned, not added: a user's live sessions share one account, so each gives the same
    // figure, while pages add up over the sessions.
    p.connexions = session->compte()->connexionsTenues();
    p.derniere = std::max(p.derniere, session->derniereActivite());
  }
  return parNom;
}

std::size_t Sessions::etatsRetenus() const {
  const MutexLock garde(verrou_);
  return essais_.size() + adresses_.size() + sures_.size();
}

// The first two failures are free, the third waits 500 ms and each further one doubles it: the
// sixth gives 500 * 2^3 = 4 s, the ninth 500 * 2^6 = 32 s, cut to 30 s. The bound of 8 on the
// exponent keeps the shift in range however high the count climbs.
std::chrono::milliseconds Sessions::delai(int echecs) {
  if (echecs < kEchecsLibres) return std::chrono::milliseconds(0);
  const int puissance = std::min(echecs - kEchecsLibres, 8);
  return std::min(kAttenteMax, kAttentePremiere * (1 << puissance));
}

// The separator keeps pairs distinct: without it, "a" with "bc" and "ab" with "c" would make the
// same key.
std::string Sessions::paire(const std::string& nom, const std::string& adresse) {
  return adresse + '\n' + nom;
}

// Busy accounts are passed over, as dropping one would lose its waiting tries; if all are busy
// nothing is dropped and the table grows past kEntreesMax. The two branches differ only in where
// the date of the last failure lies.
template <typename Table>
typename Table::mapped_type& Sessions::entree(Table& table, const std::string& cle) {
  if (const auto trouvee = table.find(cle); trouvee != table.end()) return trouvee->second;
  if (table.size() >= kEntreesMax) {
    auto plusVieille = table.end();
    for (auto it = table.begin(); it != table.end(); ++it) {
      if constexpr (std::is_same_v<typename Table::mapped_type, EtatCompte>) {
        if (it->second.occupe) continue;
        if (plusVieille == table.end() ||
            it->second.echecs.dernier < plusVieille->second.echecs.dernier)
          plusVieille = it;
      } else {
        if (plusVieille == table.end() || it->second.dernier < plusVieille->second.dernier)
          plusVieille = it;
      }
    }
    if (plusVieille != table.end()) table.erase(plusVieille);
  }
  return table[cle];
}

// Takes the lock itself, so it must not be called with it held. With 4 failures on the account (1
// s) and 6 on the address (4 s) the wait is 4 s, or 1 s when the pair is in sures_.
std::chrono::milliseconds Sessions::attente(const std::string& nom,
                                            const std::string& adresse) const {
  const MutexLock garde(verrou_);
  std::chrono::milliseconds d(0);
  if (const auto e = essais_.find(nom); e != essais_.end()) d = delai(e->second.echecs.nombre);
  if (!sures_.contains(paire(nom, adresse))) {
    if (const auto a = adresses_.find(adresse); a != adresses_.end())
      d = std::max(d, delai(a->second.nombre));
  }
  return d;
}

Tache<std::unique_ptr<Sessions::Essai>> Sessions::essayer(std::string nom, std::string adresse) {
  const asio::any_io_executor ici = co_await asio::this_coro::executor;
  std::shared_ptr<asio::steady_timer> signal;
  {
    const MutexLock garde(verrou_);
    EtatCompte& etat = entree(essais_, nom);
    if (etat.occupe) {
      // A timer that never expires by itself serves as the wake-up signal: finirEssai() cancels
      // it.
      signal = std::make_shared<asio::steady_timer>(ici, asio::steady_timer::time_point::max());
      etat.attente.emplace_back(ici, signal);
    } else {
      etat.occupe = true;
    }
  }
  boost::system::error_code erreur;
  // Woken by the try before, which passed the turn on (the entry stays busy).
  if (signal) co_await signal->async_wait(asio::redirect_error(kAttendre, erreur));
  // Made only once the turn is held, because its destructor gives the turn up, even if the
  // coroutine is destroyed during the delay below.
  auto essai = std::make_unique<Essai>(*this, nom, adresse);
  // Computed after the turn has come, so that it counts the failure the preceding try may just
  // have recorded.
  const std::chrono::milliseconds duree = attente(nom, adresse);
  if (duree.count() > 0) {
    asio::steady_timer minuterie(ici, duree);
    co_await minuterie.async_wait(asio::redirect_error(kAttendre, erreur));
  }
  co_return essai;
}

// Passes the turn in order of arrival. `occupe` stays true across the handover, so a newcomer
// cannot slip in before the woken try.
void Sessions::finirEssai(const std::string& nom) {
  const MutexLock garde(verrou_);
  const auto trouve = essais_.find(nom);
  if (trouve == essais_.end()) return;
  EtatCompte& etat = trouve->second;
  if (!etat.attente.empty()) {
    auto [executeur, signal] = std::move(etat.attente.front());
    etat.attente.pop_front();
    // The waiting try's timer is its loop's.
    asio::post(executeur, [signal = std::move(signal)] { signal->cancel(); });
    return;
  }
  etat.occupe = false;
  // An account without failures needs no entry; one with failures keeps it so that the next try is
  // slowed.
  if (etat.echecs.nombre == 0) essais_.erase(trouve);
}

Sessions::Essai::Essai(Sessions& sessions, std::string nom, std::string adresse)
    : sessions_(sessions), nom_(std::move(nom)), adresse_(std::move(adresse)) {}

// The outcome must be reported before this runs, or the next try computes its wait without it.
Sessions::Essai::~Essai() { sessions_.finirEssai(nom_); }

void Sessions::Essai::echec() {
  const auto maintenant = std::chrono::steady_clock::now();
  const MutexLock garde(sessions_.verrou_);
  // (The try's own entry exists: it is busy until the try ends.)
  Echecs& compte = sessions_.essais_[nom_].echecs;
  ++compte.nombre;
  compte.dernier = maintenant;
  Echecs& adresse = sessions_.entree(sessions_.adresses_, adresse_);
  ++adresse.nombre;
  adresse.dernier = maintenant;
}

void Sessions::Essai::reussite() {
  const MutexLock garde(sessions_.verrou_);
  sessions_.essais_[nom_].echecs = Echecs{};
  // The pairs carry no date to pick the oldest by, so the set starts over; a forgotten pair is
  // merely subject to its address's delay again until its next success.
  if (sessions_.sures_.size() >= kEntreesMax) sessions_.sures_.clear();
  sessions_.sures_.insert(paire(nom_, adresse_));
}
