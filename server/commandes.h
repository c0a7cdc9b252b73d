#pragma once

#include "server/wiki.h"

// The command-code table: the single place that maps a request's two-digit code to its
// handler, the position and count of its fields, the administrator gate and the way it
// runs under the server lock.
struct Commande {
  enum class Administrateur {
    kNon,          // open to every identified, not banned user
    kRefusNotice,  // administrator only, refused with the "99#" notice form
    kRefus,        // administrator only, refused with the plain form
  };

  int code;
  const char* nom;   // the handler's name (the command word of the request)
  int champsDepuis;  // position of the first field; -1 when the command reads none
  int champsLus;     // number of fields; -1 for one field per "#" of the whole request
  Administrateur administrateur;
  Wiki::ModeVerrou verrou;
  void (*executer)(Wiki& wiki, int slot, const char* requete);  // null: no handler (86)
  const char* description;  // one line for the protocol documentation
};

inline constexpr int kCodeIdentification = 0;
inline constexpr int kCodeInscription = 1;
inline constexpr int kCodeDeconnexion = 86;

// The row of a code, or null when the code has no row.
const Commande* trouverCommande(int code);
// Every row, in increasing code order.
const Commande* debutTable();
const Commande* finTable();

// The code of a request: its first two characters as a number when both are digits,
// otherwise -1.
int codeDeRequete(const char* requete);
