#pragma once

#include <string>
#include <vector>

#include "protocol/commandes.h"
#include "protocol/tablecommandes.h"
#include "server/wiki.h"

// The server's command table: each row of the protocol's table (code, fields, lock mode,
// administrator gate, exchange, success forms) with the handler that serves it. Each
// handler is registered by its own file, beside its code and the lock mode it was
// written for; the rows and the registrations are checked against each other when the
// table is first used.
//
// Adding a command:
//   1. its row in protocol/tablecommandes.h: code, word, the position and count of its
//      fields, lock mode, gate, exchange, help line, and the forms of its success replies
//      when it changes something (their sentences in protocol/phrases.h);
//   2. its handler, in the server/wiki*.cpp of its domain: a function
//      `void nom(Wiki& wiki, int slot, const Champs& champs)` annotated with its lock
//      mode (REQUIRES_SHARED, REQUIRES or EXCLUDES(wiki.verrouServeur())), and under it
//      its registration, `COMMANDE_EN_PARTAGE(code, nom(w, s, c));` (or EN_EXCLUSIF,
//      PAR_ETAPES, EN_LOT: the row's mode). The dispatcher (Repartiteur) has already
//      written the history entry, passed the gates, taken the row's lock and cut the
//      fields: champs[i] is the row's field i, empty when the request stops short;
//   3. its test (tests/server/), through the harness's clients.
// A client that sends it names its code protocole::code("nom"), checked against the rows
// when it compiles (protocol/codes.h).
using Executer = void (*)(Wiki& wiki, int slot, const protocole::Champs& champs);

struct Commande : protocole::Commande {
  using Administrateur = protocole::Porte;

  // The handler, given the request's fields as the row cuts them; null: no handler (00,
  // 01, 86).
  Executer executer;
};

// A handler's registration, made once per code by the handler's file as the program
// starts (through the macros below): the code, the lock mode the handler was written for,
// the handler.
struct Enregistrement {
  Enregistrement(int code, Wiki::ModeVerrou verrou, Executer executer);
};

// A handler's registration, `appel` its call with the wiki `w`, the slot `s` and the
// fields `c`, under the macro of its row's lock mode (another mode, or a code no row has,
// does not compile). The handler of a shared or exclusive row runs inside the
// dispatcher's Section, which the registration asserts (checked at run time) before it
// calls what requires the lock; the handler of a row in steps or in batches runs with no
// lock held and takes it only through a Section or changerEnLot.
#define COMMANDE_EN_PARTAGE(code, appel) \
  WIKI_ENREGISTRER_COMMANDE(code, kPartage, w.verrouTenu(), appel)
#define COMMANDE_EN_EXCLUSIF(code, appel) \
  WIKI_ENREGISTRER_COMMANDE(code, kExclusif, w.verrouTenuEnExclusif(), appel)
#define COMMANDE_PAR_ETAPES(code, appel) WIKI_ENREGISTRER_COMMANDE(code, kParEtapes, (void)w, appel)
#define COMMANDE_EN_LOT(code, appel) WIKI_ENREGISTRER_COMMANDE(code, kEnLot, (void)w, appel)
#define WIKI_ENREGISTRER_COMMANDE(code, mode, assertion, appel)                    \
  static_assert(protocole::ligne(code).verrou == Wiki::ModeVerrou::mode,           \
                "la ligne de ce code nomme un autre mode de verrou");              \
  [[maybe_unused]] static const Enregistrement enregistrementCommande##code {      \
    code, Wiki::ModeVerrou::mode, [](Wiki& w, int s, const protocole::Champs& c) { \
      assertion;                                                                   \
      (void)s;                                                                     \
      (void)c;                                                                     \
      appel;                                                                       \
    }                                                                              \
  }

inline constexpr int kCodeIdentification = protocole::code("identification");
inline constexpr int kCodeInscription = protocole::code("inscription");
inline constexpr int kCodeDeconnexion = protocole::code("deconnexion");

// The row of a code, or null when the code has no row.
const Commande* trouverCommande(int code);
// Every row, in increasing code order.
const Commande* debutTable();
const Commande* finTable();

// What keeps the handlers from matching the protocol's rows: a code without a handler,
// a handler written for another lock mode, a handler of no command, a code registered
// twice. Empty when they agree.
std::vector<std::string> ecartsDesTables();

// The code of a request: its first two characters as a number when both are digits,
// otherwise -1.
int codeDeRequete(const char* requete);
