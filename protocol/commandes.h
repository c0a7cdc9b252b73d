#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The one table of the server's commands, from which the server's dispatch, both
// clients' request layouts, tableprotocole and the documentation's table are made.
// Adding a command is one row here and its handler in the server (server/commandes.h).
namespace protocole {

// What a field holds, which decides how a refusal of the request names it.
enum class Genre {
  kNom,         // a name or a path
  kMotDePasse,  // a password's digest text
  kMessage,     // a message's text
  kRecherche,   // the words of a search
  kNombre,      // a revision number or a count
  kDroit,       // one flag of a rights string
  kOption,      // "-a"
};

// How the server's lock is held while the command runs: shared or exclusive for the
// whole handler, or taken by the handler in steps (an exchange waits for its client in
// between) or through a batch of changes.
enum class ModeVerrou { kPartage, kExclusif, kParEtapes, kEnLot };

// Who may run the command.
enum class Porte {
  kNon,          // open to every identified, not banned user
  kRefusNotice,  // administrator only, refused with the "99#" notice form
  kRefus,        // administrator only, refused with the plain form
};

// The steps of the exchange a request opens (echanges.h holds each one's machine).
enum class Echange {
  kReponse,      // one reply
  kLecture,      // a length, the client's acknowledgement, that many bytes of text
  kCreation,     // "#t", the client's upload, the final reply (mkArt)
  kEdition,      // "#t", then a reading and an upload when the text is edited (mdArt)
  kSansReponse,  // the server ends (crash, reboot)
  kDeconnexion,  // the server closes the connection
};

// A success reply of a command: `avant`, then what the server names (holding `milieu`
// when it names two things), then `apres`. An `entiere` reply is `avant` alone.
struct FormeSucces {
  std::string_view avant;
  std::string_view milieu;
  std::string_view apres;
  bool entiere = false;
  std::string_view sauf = {};  // a reply starting so is not of this form

  bool reconnait(std::string_view reponse) const;
};

inline constexpr int kSansChamp = -1;
// Read by the server as one field per "#" of the whole request.
inline constexpr int kChampsParDiese = -1;

struct Commande {
  int code;
  const char* nom;   // the server handler's name
  const char* mot;   // the word the clients write between the code and the fields
  int champsDepuis;  // position of the first field; kSansChamp when the server reads none
  int champsLus;     // fields read, or kChampsParDiese
  ModeVerrou verrou;
  Porte porte;
  Echange echange;
  // What each field holds; the fields past the list hold what its last one does.
  std::vector<Genre> genres;
  const char* description;  // one line for the protocol documentation
  // The forms of its success replies (phrases::sorteDe), for a command that changes
  // something; a reply of none of them is a refusal.
  std::vector<FormeSucces> succes = {};

  Genre genre(std::size_t indice) const;
};

// The fields of a request, as the server reads them.
using Champs = std::vector<std::string>;

// Every row, in increasing code order.
const std::vector<Commande>& tableServeur();
// The row of a code, or null when the server has no such command.
const Commande* commandeServeur(int code);

// The fields of a request of the row: cut at "#" from the row's position, in the row's
// count (one per "#" of the whole request for kChampsParDiese); a field past the end of
// the request is empty. None when the row reads none.
Champs lireChamps(const Commande& commande, std::string_view requete);

}  // namespace protocole
