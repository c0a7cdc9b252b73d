#pragma once

#include <string>

#include "server/commandes.h"
#include "server/wiki.h"

// The dispatcher: runs one request of an identified user as its row of the command table
// says. Its history entry and the banned and administrator gates come first, under the
// lock the row names and in the same section (or batch) as the handler when the row names
// one, before it otherwise; the handler is given the request's fields, cut from the row's
// positions before any lock is taken.
class Repartiteur {
 public:
  explicit Repartiteur(Wiki& wiki) : wiki_(wiki) {}

  void executer(int slot, int code, Utilisateur& utilisateur, const std::string& requete)
      EXCLUDES(wiki_.verrouServeur());

 private:
  // The rows of each mode.
  void executerEnSection(int slot, const Commande& commande, Utilisateur& utilisateur,
                         const std::string& requete) EXCLUDES(wiki_.verrouServeur());
  void executerParEtapes(int slot, const Commande* commande, Utilisateur& utilisateur,
                         const std::string& requete) EXCLUDES(wiki_.verrouServeur());
  void executerEnLot(int slot, const Commande& commande, Utilisateur& utilisateur,
                     const std::string& requete) EXCLUDES(wiki_.verrouServeur());
  // Adds the request to the user's history: true when its unwritten part is due for the
  // user's file (every 4,096 requests; the file is written by ecrireHistorique).
  bool noterHistorique(Utilisateur& utilisateur, const std::string& requete)
      REQUIRES_SHARED(wiki_.verrouServeur());
  void ecrireHistorique(Utilisateur& utilisateur) REQUIRES_SHARED(wiki_.verrouServeur());
  // The banned and administrator gates: true when the command (null: no handler) may run;
  // otherwise the refusal, if any, is sent.
  bool franchirPortes(int slot, const Commande* commande, const Utilisateur& utilisateur)
      REQUIRES_SHARED(wiki_.verrouServeur());

  Wiki& wiki_;
};
