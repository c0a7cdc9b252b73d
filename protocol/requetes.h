#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "protocol/protocole.h"

// The request builder both clients send through: it lays out a command's fields as the
// server reads them and refuses what the server would not read as that one request.
//
// The server takes a request in one read of kTailleMaxRequete bytes and ends it at the
// first zero byte; its fields are cut at "#". So a request is refused when it is longer
// than that read (the code included), when a field holds a zero byte, or when a field
// holds "#". A request too long names its free text (a message, a search's words) with the
// room the other fields leave it, when they leave some; otherwise its longest field. Every length
// here, the figures of the sentences included, counts bytes of the UTF-8 text: "N caractères au
// plus" means N bytes, which is N characters of plain ASCII and fewer of accented ones (a browser
// counts the same with TextEncoder).
namespace protocole {

// A request ready to send, or the reason it cannot be sent, in a sentence for the person.
class Requete {
 public:
  static Requete acceptee(std::string texte);
  static Requete refusee(std::string raison);

  bool valide() const { return valide_; }
  const std::string& texte() const { return texte_; }    // the request, when valide()
  const std::string& raison() const { return raison_; }  // the refusal, otherwise

 private:
  bool valide_ = false;
  std::string texte_;
  std::string raison_;
};

// The request of command `code` carrying `champs`, checked as said above.
Requete construire(int code, const std::vector<std::string>& champs);

// How many bytes field `indice` may hold with the other fields of `champs` as they are
// (the field's own value does not count): what a message box has left, say. Zero when
// the others already fill the request.
std::size_t octetsDisponibles(int code, const std::vector<std::string>& champs, std::size_t indice);

}  // namespace protocole
