#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

#include "common/mutex.h"

// What each client holds (connections, live streams), counted by key (an address, a
// user), each key under its ceiling. Thread safe; a key is forgotten when its count falls
// to zero, so the table holds no more keys than there are open connections.
class Places {
 public:
  // Takes one place of `cle` when it holds fewer than `plafond`; false otherwise.
  bool prendre(const std::string& cle, std::size_t plafond);
  void rendre(const std::string& cle);
  std::size_t nombre(const std::string& cle) const;

 private:
  mutable Mutex verrou_;
  std::unordered_map<std::string, std::size_t> nombres_ GUARDED_BY(verrou_);
};

// One place held, given back when it goes; it can move to another key (a connection that
// a signed-in user's request shows to be his counts as his, not as its address's).
class Place {
 public:
  explicit Place(Places& places) : places_(&places) {}
  Place(Place&& autre) noexcept : places_(autre.places_), cle_(std::move(autre.cle_)) {
    autre.cle_.clear();
  }
  Place& operator=(Place&&) = delete;
  Place(const Place&) = delete;
  ~Place() { liberer(); }

  // Holds a place of `cle` instead of the former one: true when it already did or one
  // was free under `plafond`; false (the former kept) otherwise.
  bool tenir(const std::string& cle, std::size_t plafond);
  void liberer();

 private:
  Places* places_;
  std::string cle_;
};
