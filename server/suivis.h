#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "store/changement.h"
#include "store/sqlite.h"

struct sqlite3;

// The nodes users follow, and the notices kept for the absent ones.
//
// In memory (under the server lock): for each followed path, its followers; for each
// user, the paths he follows. The followers of a change are found from its node's path
// and the paths of the categories above it (a category followed covers everything under
// it): one look-up per level, whatever the number of users and follows.
//
// In wiki.db (the observer side, on the journal's writing connection, in the change's own
// transaction):
//   suivis(utilisateur, chemin): who follows what; a rename moves the rows of the node and
//     below, a removal deletes them;
//   suivis_attente(id, utilisateur, date, texte): the notices made while their follower
//     was absent, in order;
//   suivis_vus(utilisateur, jusqua): the last notice delivered to each user. Delivered
//     rows and rows past the delay go at the next clean-up (at most hourly).
class Suivis : public store::Observateur {
 public:
  // Notices older than `jours` days are dropped.
  explicit Suivis(int jours);
  ~Suivis() override;

  // --- Memory, under the server lock ------------------------------------------------
  // Reads the follows of wiki.db (at start, before any connection).
  void charger(sqlite3* db);
  bool suit(const std::string& utilisateur, const std::string& chemin) const;
  void ajouter(const std::string& utilisateur, const std::string& chemin);
  void retirer(const std::string& utilisateur, const std::string& chemin);
  // The paths a user follows, in order.
  const std::set<std::string>& cheminsDe(const std::string& utilisateur) const;
  // The followers of a change at `chemin`: of the node, of every category above it and,
  // when `dessous`, of the nodes below it (a category renamed or removed). Each once.
  std::vector<std::string> suiveurs(const std::string& chemin, bool dessous) const;
  // A rename of the node at `ancien` to `nouveau`: its follows and those below move.
  void renommer(const std::string& ancien, const std::string& nouveau);
  // A removal: the follows of the node and below end.
  void supprimer(const std::string& chemin);

  // --- wiki.db ------------------------------------------------------------------------
  void creerSchema(sqlite3* db) override;
  void enregistrer(sqlite3* db, const store::Changement& changement) override;
  void enregistrerSuivi(sqlite3* db, const store::Suivi& suivi) override;

  // The notices waiting for `utilisateur` (on any connection): the first `nombre` in
  // order, how many there are in all, and the number of the last.
  struct EnAttente {
    std::vector<std::string> textes;
    std::int64_t total = 0;
    std::int64_t dernier = 0;
  };
  EnAttente enAttente(sqlite3* db, const std::string& utilisateur, int nombre,
                      std::int64_t maintenant) const;

  // The path a node at `ancien` has once renamed to `nom` (same category).
  static std::string cheminRenomme(const std::string& ancien, const std::string& nom);

 private:
  // [debut, fin) of the paths at `chemin` and below, in an ordered map.
  template <class Table>
  static auto plageSousChemin(Table& table, const std::string& chemin);
  void nettoyer(sqlite3* db, std::int64_t maintenant);
  store::Instruction preparee(sqlite3* db, const char* sql);

  int jours_;
  std::map<std::string, std::set<std::string>> parChemin_;
  std::unordered_map<std::string, std::set<std::string>> parUtilisateur_;
  std::unique_ptr<store::CacheInstructions> cache_;
  std::int64_t nettoyage_ = 0;  // the last clean-up (writer side)
};
