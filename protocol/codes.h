#pragma once

// The codes of the server's commands, as both clients send them (the first two characters
// of each request).
namespace codes {

enum Code {
  kIdentification = 0,
  kInscription = 1,
  kWho = 3,
  kLs = 4,
  kMkCat = 5,
  kMdCatD = 6,
  kMdCat = 7,
  kFind = 8,
  kFindR = 9,
  kRmCat = 10,
  kMkArt = 11,
  kMdArt = 12,
  kRmArt = 13,
  kMdArtD = 14,
  kMkGrp = 15,
  kRmGrp = 16,
  kLsGroupe = 17,
  kMdGrp = 18,
  kRjGrp = 19,
  kLsMonGroupe = 20,
  kAccepter = 21,
  kEnvoyerMessage = 22,
  kLsDroit = 23,
  kCat = 24,
  kQuitGrp = 25,
  kUQuitGrp = 26,
  kCrash = 27,
  kReboot = 28,
  kBannir = 29,
  kEnregistrer = 30,
  kBannirArticle = 31,
  kLsTextes = 32,
  kDebanTextes = 33,
  kDebanUti = 34,
  kHistorique = 35,
  kCatRevision = 36,
  kDiff = 37,
  kRestaurer = 38,
  kModifications = 39,
  kChercher = 40,
  kSauvegarde = 52,
  kLiens = 53,
  kDeconnexion = 86,
};

}  // namespace codes
