#include "web/sessions.h"

#include <algorithm>

#include "web/jetons.h"

namespace {

constexpr std::size_t kSessionsMax = 20000;
constexpr std::size_t kAdressesMax = 10000;
constexpr int kEchecsLibres = 3;
constexpr auto kAttenteMax = std::chrono::milliseconds(8000);
constexpr auto kOubliEchecs = std::chrono::minutes(15);
// An edit page whose live stream closed is given this long to come back (the browser
// closes it when it sends the form) before its exchange ends.
constexpr auto kGraceEdition = std::chrono::seconds(10);
// Sessions never signed in live this long without a request.
constexpr auto kDelaiAnonyme = std::chrono::minutes(30);

}  // namespace

Sessions::Sessions(asio::any_io_executor executeur, const Reglages& reglages)
    : executeur_(std::move(executeur)), reglages_(reglages) {}

std::shared_ptr<SessionWeb> Sessions::trouver(const std::string& id) {
  if (!aLaFormeDUnJeton(id)) return nullptr;
  const auto trouvee = sessions_.find(id);
  if (trouvee == sessions_.end() || trouvee->second->terminee()) return nullptr;
  return trouvee->second;
}

std::shared_ptr<SessionWeb> Sessions::creer() {
  if (sessions_.size() >= kSessionsMax) {
    auto plusVieille = sessions_.end();
    for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
      if (it->second->identifiee()) continue;
      if (plusVieille == sessions_.end() ||
          it->second->derniereActivite() < plusVieille->second->derniereActivite()) {
        plusVieille = it;
      }
    }
    if (plusVieille != sessions_.end()) sessions_.erase(plusVieille);
  }
  auto session = std::make_shared<SessionWeb>(executeur_, reglages_);
  sessions_[session->id()] = session;
  return session;
}

void Sessions::retirer(const std::string& id) {
  const auto trouvee = sessions_.find(id);
  if (trouvee == sessions_.end()) return;
  trouvee->second->terminer();
  sessions_.erase(trouvee);
}

void Sessions::balayer(std::chrono::steady_clock::time_point maintenant) {
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    SessionWeb& session = *it->second;
    const std::chrono::milliseconds limite =
        session.identifiee() ? reglages_.delaiInactivite : std::chrono::milliseconds(kDelaiAnonyme);
    if (session.terminee() || maintenant - session.derniereActivite() > limite) {
      session.terminer();
      it = sessions_.erase(it);
    } else {
      session.surveillerEditions(maintenant, kGraceEdition);
      ++it;
    }
  }
  std::erase_if(echecs_, [maintenant](const auto& e) {
    return maintenant - e.second.dernier > kOubliEchecs;
  });
}

void Sessions::toutTerminer() {
  for (auto& [id, session] : sessions_) session->terminer();
  sessions_.clear();
}

std::chrono::milliseconds Sessions::attenteAvantEssai(const std::string& adresse) {
  const auto trouve = echecs_.find(adresse);
  if (trouve == echecs_.end() || trouve->second.nombre < kEchecsLibres) {
    return std::chrono::milliseconds(0);
  }
  const int puissance = std::min(trouve->second.nombre - kEchecsLibres, 4);
  return std::min(kAttenteMax, std::chrono::milliseconds(500 << puissance));
}

void Sessions::echec(const std::string& adresse) {
  if (echecs_.size() >= kAdressesMax && !echecs_.contains(adresse)) return;
  Echecs& e = echecs_[adresse];
  ++e.nombre;
  e.dernier = std::chrono::steady_clock::now();
}

void Sessions::reussite(const std::string& adresse) { echecs_.erase(adresse); }
