#pragma once

#include <string>
#include <vector>

#include "protocol/commandes.h"
#include "server/wiki.h"

// The server's command table: each row of the protocol's table (code, fields, lock mode,
// administrator gate, exchange) with the handler that serves it. The handlers and the
// lock mode each was written for live in commandes.cpp, keyed by code; the two tables are
// checked against each other when the table is first used.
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
