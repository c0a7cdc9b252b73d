#pragma once

#include "protocol/tablecommandes.h"

// The codes of the server's commands as both clients send them (the first two characters
// of each request), each taken from its row by its command's name: a client may name a
// code so too, protocole::code("nom"), with no line here.
namespace codes {

inline constexpr int kIdentification = protocole::code("identification");
inline constexpr int kInscription = protocole::code("inscription");
inline constexpr int kWho = protocole::code("who");
inline constexpr int kLs = protocole::code("ls");
inline constexpr int kMkCat = protocole::code("mkCat");
inline constexpr int kMdCatD = protocole::code("mdCatD");
inline constexpr int kMdCat = protocole::code("mdCat");
inline constexpr int kFind = protocole::code("find");
inline constexpr int kFindR = protocole::code("findR");
inline constexpr int kRmCat = protocole::code("rmCat");
inline constexpr int kMkArt = protocole::code("mkArt");
inline constexpr int kMdArt = protocole::code("mdArt");
inline constexpr int kRmArt = protocole::code("rmArt");
inline constexpr int kMdArtD = protocole::code("mdArtD");
inline constexpr int kMkGrp = protocole::code("mkGrp");
inline constexpr int kRmGrp = protocole::code("rmGrp");
inline constexpr int kLsGroupe = protocole::code("lsGroupe");
inline constexpr int kMdGrp = protocole::code("mdGrp");
inline constexpr int kRjGrp = protocole::code("rjGrp");
inline constexpr int kLsMonGroupe = protocole::code("lsMonGroupe");
inline constexpr int kAccepter = protocole::code("accepterUtilisateurDansSonGroupe");
inline constexpr int kEnvoyerMessage = protocole::code("envoyerMessageA");
inline constexpr int kLsDroit = protocole::code("lsDroit");
inline constexpr int kCat = protocole::code("cat");
inline constexpr int kQuitGrp = protocole::code("quitGrp");
inline constexpr int kUQuitGrp = protocole::code("uQuitGrp");
inline constexpr int kCrash = protocole::code("crash");
inline constexpr int kReboot = protocole::code("reboot");
inline constexpr int kBannir = protocole::code("bannirUtilisateur");
inline constexpr int kEnregistrer = protocole::code("enregistrer");
inline constexpr int kBannirArticle = protocole::code("bannirArticle");
inline constexpr int kLsTextes = protocole::code("lsTextesEnAttenteBannis");
inline constexpr int kDebanTextes = protocole::code("debanTextesEnAttenteBannis");
inline constexpr int kDebanUti = protocole::code("debanUtiEnAttenteBannis");
inline constexpr int kHistorique = protocole::code("historique");
inline constexpr int kCatRevision = protocole::code("catRevision");
inline constexpr int kDiff = protocole::code("diff");
inline constexpr int kRestaurer = protocole::code("restaurer");
inline constexpr int kModifications = protocole::code("modifications");
inline constexpr int kChercher = protocole::code("chercher");
inline constexpr int kJoindre = protocole::code("joindre");
inline constexpr int kFichiers = protocole::code("fichiers");
inline constexpr int kLireFichier = protocole::code("lireFichier");
inline constexpr int kRmFichier = protocole::code("rmFichier");
inline constexpr int kSuivre = protocole::code("suivre");
inline constexpr int kNePlusSuivre = protocole::code("nePlusSuivre");
inline constexpr int kSuivis = protocole::code("suivis");
inline constexpr int kCorbeille = protocole::code("corbeille");
inline constexpr int kRetablir = protocole::code("retablir");
inline constexpr int kMotDePasse = protocole::code("motDePasse");
inline constexpr int kDeplacer = protocole::code("deplacer");
inline constexpr int kSauvegarde = protocole::code("sauvegarde");
inline constexpr int kLiens = protocole::code("liens");
inline constexpr int kDeconnexion = protocole::code("deconnexion");

}  // namespace codes
