#pragma once

#include <string>
#include <vector>

// The requests wikiweb sends to the wiki server, checked before they leave (the protocol
// library's builder, protocol/requetes.h): the server takes a request in one read of at
// most 1024 bytes, so a longer one would have its tail read as another command. A request
// that would not fit, that holds a zero byte, or a field holding "#" or a line end is
// never sent: its refusal says why, for the person.
struct Demande {
  std::string texte;  // the request, when it can be sent
  std::string refus;  // otherwise why not, in a sentence
  bool ok() const { return refus.empty(); }
};

// The request of the command `code` carrying `champs`. Lengths count bytes (UTF-8): the
// figure of "N caractères au plus" is N bytes.
Demande construireDemande(int code, const std::vector<std::string>& champs);

// The longest message (22, envoyerMessageA) that still fits one read when sent to
// `destinataire`, in bytes.
std::size_t tailleMaxMessage(const std::string& destinataire);
