#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/commandes.h"

// The wire form of the requests the clients send, laid out from the command table
// (commandes.h): the code, the word, the fields where the server reads them.
namespace protocole {

inline constexpr int kPortParDefaut = 12241;
// The server takes a request in one read of at most this many bytes.
inline constexpr std::size_t kTailleMaxRequete = 1024;
// An uploaded text travels in messages of at most this many bytes.
inline constexpr std::size_t kTailleMorceauTexte = 1000;
inline constexpr std::string_view kInvitationTexte = "#t";
inline constexpr std::string_view kRefusLs = "f#";
inline constexpr std::string_view kMarqueMessage = "98#";
inline constexpr std::string_view kMarqueNotice = "99#";
inline constexpr char kSeparateur = '#';

// The request for `commande` carrying `champs`: the two-digit code, then a prefix that
// puts the first field exactly at the position the server reads it from, then the fields
// joined by "#". Codes 00 and 01 take the fields right after "00#". For a command read
// "per #", the prefix holds a single "#", so the server reads exactly the fields sent.
// The fields are not checked: requetes.h's construire() is what clients call.
std::string construireRequete(const Commande& commande, const std::vector<std::string>& champs);

bool contientSeparateur(std::string_view texte);

// The digest text of a password: the five words of its SHA-1 digest, each in lowercase
// hexadecimal without leading zeros, one after the other.
std::string texteDigest(const std::string& motDePasse);

// The message announcing an upload of `longueur` bytes: its decimal digits followed by
// zero bytes up to kTailleMaxRequete, so the server's single read of the length can never
// take text bytes with it, even if the stream joins the text to it.
std::string messageLongueur(std::size_t longueur);

// The text cut into the messages of an upload, each at most kTailleMorceauTexte bytes.
std::vector<std::string_view> morceauxDeTexte(std::string_view texte);

// True when the text is a decimal length as the server sends it (digits only).
bool estLongueur(std::string_view texte);

}  // namespace protocole
