#pragma once

#include <string>
#include <vector>

#include "protocol/commandes.h"
#include "server/wiki.h"

// The server's command table: each row of the protocol's table (code, fields, lock mode,
// administrator gate, exchange, success forms) with the handler that serves it. The
// handlers and the lock mode each was written for live in commandes.cpp, keyed by code;
// the two tables are checked against each other when the table is first used.
//
// Adding a command:
//   1. its row in protocol/commandes.cpp: code, word, the position and count of its
//      fields, lock mode, gate, exchange, help line, and the forms of its success replies
//      when it changes something (their sentences in protocol/phrases.h);
//   2. its handler, a Wiki method `void nom(int slot, const Champs& champs)` declared in
//      server/wiki.h with the annotation of its lock mode (REQUIRES_SHARED, REQUIRES or
//      EXCLUDES(verrou_)) and written in the server/wiki*.cpp of its domain, listed in
//      kGestionnaires (commandes.cpp) under the macro of that mode. The dispatcher
//      (Repartiteur) has already written the history entry, passed the gates, taken the
//      row's lock and cut the fields: champs[i] is the row's field i, empty when the
//      request stops short;
//   3. its test (tests/server/), through the harness's clients.
// A client that sends it names its code in protocol/codes.h.
struct Commande : protocole::Commande {
  using Administrateur = protocole::Porte;

  // The handler, given the request's fields as the row cuts them; null: no handler (00,
  // 01, 86).
  void (*executer)(Wiki& wiki, int slot, const protocole::Champs& champs);
};

inline constexpr int kCodeIdentification = 0;
inline constexpr int kCodeInscription = 1;
inline constexpr int kCodeDeconnexion = 86;

// The row of a code, or null when the code has no row.
const Commande* trouverCommande(int code);
// Every row, in increasing code order.
const Commande* debutTable();
const Commande* finTable();

// What keeps the handlers from matching the protocol's rows: a code without a handler,
// a handler written for another lock mode, a handler of no command. Empty when they agree.
std::vector<std::string> ecartsDesTables();

// The code of a request: its first two characters as a number when both are digits,
// otherwise -1.
int codeDeRequete(const char* requete);
