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

Sessions::Sessions(const Reglages& reglages) : reglages_(reglages) {}

std::shared_ptr<SessionWeb> Sessions::trouver(const std::string& id) {
  if (!aLaFormeDUnJeton(id)) return nullptr;
  const MutexLock garde(verrou_);
  const auto trouvee = sessions_.find(id);
  if (trouvee == sessions_.end() || trouvee->second->terminee()) return nullptr;
  return trouvee->second;
}

std::shared_ptr<SessionWeb> Sessions::creer(asio::any_io_executor executeur) {
  auto session = std::make_shared<SessionWeb>(std::move(executeur), reglages_);
  std::shared_ptr<SessionWeb> chassee;
  const MutexLock garde(verrou_);
  if (sessions_.size() >= kSessionsMax) {
    auto plusVieille = sessions_.end();
    for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
      if (it->second->identifiee()) continue;
      if (plusVieille == sessions_.end() ||
          it->second->derniereActivite() < plusVieille->second->derniereActivite()) {
        plusVieille = it;
      }
    }
    if (plusVieille != sessions_.end()) {
      chassee = std::move(plusVieille->second);
      sessions_.erase(plusVieille);
    }
  }
  sessions_[session->id()] = session;
  // The dropped session goes on its own loop, where it lives.
  if (chassee) {
    const asio::any_io_executor sienne = chassee->executeur();
    asio::post(sienne, [chassee = std::move(chassee)] {});
  }
  return session;
}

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
}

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
    const std::chrono::milliseconds limite = session->identifiee()
                                                 ? reglages_.delaiInactivite
                                                 : std::chrono::milliseconds(kDelaiAnonyme);
    if (session->terminee() || maintenant - session->derniereActivite() > limite) {
      retirer(session->id());
    } else {
      session->surveillerEditions(maintenant, kGraceEdition);
    }
  }
  const MutexLock garde(verrou_);
  std::erase_if(echecs_, [maintenant](const auto& e) {
    return maintenant - e.second.dernier > kOubliEchecs;
  });
}

void Sessions::toutTerminer(const asio::any_io_executor& executeur) {
  for (const auto& session : sessionsDe(executeur)) retirer(session->id());
}

std::size_t Sessions::nombre() const {
  const MutexLock garde(verrou_);
  return sessions_.size();
}

std::chrono::milliseconds Sessions::attenteAvantEssai(const std::string& adresse) {
  const MutexLock garde(verrou_);
  const auto trouve = echecs_.find(adresse);
  if (trouve == echecs_.end() || trouve->second.nombre < kEchecsLibres) {
    return std::chrono::milliseconds(0);
  }
  const int puissance = std::min(trouve->second.nombre - kEchecsLibres, 4);
  return std::min(kAttenteMax, std::chrono::milliseconds(500 << puissance));
}

void Sessions::echec(const std::string& adresse) {
  const MutexLock garde(verrou_);
  if (echecs_.size() >= kAdressesMax && !echecs_.contains(adresse)) return;
  Echecs& e = echecs_[adresse];
  ++e.nombre;
  e.dernier = std::chrono::steady_clock::now();
}

void Sessions::reussite(const std::string& adresse) {
  const MutexLock garde(verrou_);
  echecs_.erase(adresse);
}
