#pragma once

#include <string>
#include <string_view>
#include <vector>

// What the server sends has no framing: one read may hold a reply and a message that
// another connection's event made the server send at the same moment. The decoupeur cuts
// what one read brought into messages.
//
// Rules, and their limits:
// - Outside article texts, a "#" can only belong to a protocol marker: every name and
//   message the server echoes was itself cut at "#". So each "98#" or "99#" starts a
//   message wherever it stands, and a marked message ends at its next "#" ("#t" or the
//   "f#" of a refused listing), or where the next marker begins.
// - The one notice the server sends without a marker ("Le propriétaire du groupe ... vous
//   a bannis de son groupe.") is recognised by its words and ends after them.
// - A notice in the server's words (the table of protocol/phrases.h) ends where they end,
//   so a reply glued behind it comes out; one around a name ends at the last place its
//   closing words stand.
// - A user's message followed, in the same read, by a reply without "#" cannot be cut:
//   the reply's words stay at the end of the message.
// - Article texts (read by their announced length) are never cut here.
struct Message {
  enum class Genre {
    kReponse,  // anything without a marker: a reply, a length, "#t"
    kMessage,  // "98#": a message from another user
    kNotice,   // "99#", or the unmarked notice: a notice from the server
  };
  Genre genre = Genre::kReponse;
  std::string texte;  // as received, marker included

  bool operator==(const Message&) const = default;
};

// The text of a message without its "98#" / "99#" marker.
std::string_view sansMarque(const Message& message);

class Decoupeur {
 public:
  virtual ~Decoupeur() = default;
  // The messages in one read's bytes, in order; empty pieces are dropped.
  virtual std::vector<Message> decouper(std::string_view recu) const;

 private:
  virtual void decouperMarque(std::string_view morceau, std::vector<Message>* sortie) const;
};
