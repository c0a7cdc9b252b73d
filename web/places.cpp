/*
 * Counts places per key under one mutex, and moves a Place to another key by taking the new place
 * before giving back the old.
 */
#include "web/places.h"

bool Places::prendre(const std::string& cle, std::size_t plafond) {
  const MutexLock garde(verrou_);
  // A new key gets a zero count here, so a refusal under a ceiling of 0 must erase it again.
  std::size_t& n = nombres_[cle];
  if (n >= plafond) {
    if (n == 0) nombres_.erase(cle);
    return false;
  }
  ++n;
  return true;
}

void Places::rendre(const std::string& cle) {
  const MutexLock garde(verrou_);
  const auto trouvee = nombres_.find(cle);
  if (trouvee == nombres_.end()) return;
  if (--trouvee->second == 0) nombres_.erase(trouvee);
}

std::size_t Places::nombre(const std::string& cle) const {
  const MutexLock garde(verrou_);
  const auto trouvee = nombres_.find(cle);
  return trouvee == nombres_.end() ? 0 : trouvee->second;
}

bool Place::tenir(const std::string& cle, std::size_t plafond) {
  if (cle == cle_) return true;
  if (!places_->prendre(cle, plafond)) return false;
  liberer();
  cle_ = cle;
  return true;
}

void Place::liberer() {
  // An empty key means nothing is held, so a repeated call gives nothing back twice.
  if (!cle_.empty()) places_->rendre(cle_);
  cle_.clear();
}
