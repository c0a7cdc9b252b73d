#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "store/changement.h"

// The records of wiki.db: every confirmed change that the files of the data directory do
// not hold yet, in the order the server made them.
namespace store {

// Account changes that no file holds at once. Each carries the whole state it sets, so
// that the last record of a user gives that user's state whatever came before.
enum class SorteCompte {
  kAttente,    // utilisateur waits for groupe (a join request, or a denunciation when
               // groupe is the banned group's name); an empty groupe: he waits for nothing
  kConnexion,  // utilisateur's last address (ip) and port
  kMembre,     // utilisateur stands in groupe (quitGrp and uQuitGrp: the root group)
  // `utilisateurs` was rewritten: it holds every membership recorded before this record.
  kComptesEcrits,
};

struct ChangementCompte {
  SorteCompte sorte = SorteCompte::kAttente;
  std::string utilisateur;
  std::string groupe;
  std::string ip;
  int port = 0;
};

// The whole list of articles waiting to be judged (the lines of `textes_bannis`), as a
// denunciation, a judgement, or a rename or removal that moved entries left it. The last
// such record gives the list whatever the file says: the file is rewritten after the
// commit, so a kill may leave it one change behind.
struct ListeBannis {
  std::vector<std::string> chemins;
};

// A Suivi is handed to the observers at the commit and stored in their tables only.
using Contenu = std::variant<Changement, ChangementCompte, ListeBannis, Suivi>;

struct Enregistrement {
  std::uint64_t sequence = 0;
  Contenu contenu;
};

// The bytes stored for a record: a version byte, the kind, the fields (lengths as
// variable-length integers), then a CRC-32 of all that, so a record cut short or damaged
// is told from a whole one.
std::string encoder(const Contenu& contenu);
// The record those bytes hold; nothing when they are not a whole record of this version.
std::optional<Contenu> decoder(std::string_view octets);

}  // namespace store
