#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The steps of the three text exchanges (cat's read, mkArt's and mdArt's uploads) without
// any I/O, so that a blocking client and an asynchronous one hold them the same way:
//
//   cat    request -> length -> acknowledgement -> that many bytes of text
//   mkArt  request -> "#t" -> upload -> final reply
//   mdArt  request -> "#t" -> length -> acknowledgement -> text -> upload -> final reply
//
// An upload is the length message (padded, see protocole::messageLongueur), a short pause,
// then the text in pieces.
namespace echanges {

// Pause between the length and the text of an upload, so that the length stays a
// message of its own even for a server that would read it with fewer bytes.
inline constexpr auto kPauseApresLongueur = std::chrono::milliseconds(50);

// Any message acknowledges a length the server sent.
inline constexpr std::string_view kAccuse = "ok";

// True when the reply is the invitation "#t"; what followed it in the same read (the next
// message, glued to it) goes to `*reste`.
bool estInvitation(std::string_view reponse, std::string* reste);

// True when the reply announces a text's length; `*longueur` is then that length. Any
// other reply is a refusal to show as it is.
bool longueurAnnoncee(std::string_view reponse, std::size_t* longueur);

// The messages of an upload, in order, each to be sent on its own: the padded length,
// then the text's pieces.
std::vector<std::string> messagesTeleversement(std::string_view texte);

// The text as the server can store it: without its zero bytes. True when some were removed.
bool retirerOctetsNuls(std::string* texte);

}  // namespace echanges
