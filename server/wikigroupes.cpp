// Listings, groups, membership and user moderation.
#include "wiki.h"

void Wiki::who(int) {}
void Wiki::lsGroupe(int) {}
void Wiki::lsMonGroupe(int) {}
void Wiki::mkGrp(int, const char*) {}
void Wiki::rmGrp(int, const char*) {}
void Wiki::mdGrp(int, const char*) {}
void Wiki::rjGrp(int, const char*) {}
void Wiki::accepterUtilisateurDansSonGroupe(int, const char*) {}
void Wiki::quitGrp(int) {}
void Wiki::uQuitGrp(int, const char*) {}
void Wiki::bannirUtilisateur(int, const char*) {}
void Wiki::debanUtiEnAttenteBannis(int, const char*) {}
