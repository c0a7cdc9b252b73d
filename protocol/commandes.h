#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The one table of the server's commands, from which the server's dispatch, both
// clients' request layouts and codes, tableprotocole and the documentation's table are
// made. Its rows are in protocol/tablecommandes.h, known when the program compiles.
// Adding a command is one row there and its handler in the server (server/commandes.h).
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

// A short list written in a row, up to N items (a row with more does not compile).
template <typename T, std::size_t N>
class Liste {
 public:
  constexpr Liste() = default;
  constexpr Liste(std::initializer_list<T> elements) : taille_(elements.size()) {
    if (elements.size() > N) throw "trop d'éléments pour la liste d'une ligne";
    std::copy(elements.begin(), elements.end(), elements_.begin());
  }
  constexpr const T* begin() const { return elements_.data(); }
  constexpr const T* end() const { return elements_.data() + taille_; }
  constexpr std::size_t size() const { return taille_; }
  constexpr bool empty() const { return taille_ == 0; }
  constexpr const T& operator[](std::size_t i) const { return elements_[i]; }

 private:
  std::array<T, N> elements_{};
  std::size_t taille_ = 0;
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
  Liste<Genre, 4> genres;
  const char* description;  // one line for the protocol documentation
  // The forms of its success replies (phrases::sorteDe), for a command that changes
  // something; a reply of none of them is a refusal.
  Liste<FormeSucces, 2> succes = {};

  constexpr Genre genre(std::size_t indice) const {
    if (genres.empty()) return Genre::kNom;
    return genres[std::min(indice, genres.size() - 1)];
  }
};

// The fields of a request, as the server reads them.
using Champs = std::vector<std::string>;

// Every row, in increasing code order.
std::span<const Commande> tableServeur();
// The row of a code, or null when the server has no such command.
const Commande* commandeServeur(int code);

// The fields of a request of the row: cut at "#" from the row's position, in the row's
// count (one per "#" of the whole request for kChampsParDiese); a field past the end of
// the request is empty. None when the row reads none.
Champs lireChamps(const Commande& commande, std::string_view requete);

}  // namespace protocole
