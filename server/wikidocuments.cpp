// Document commands: rights check, browsing, categories, articles, article moderation.
#include "wiki.h"

bool Wiki::aLeDroit(std::string, const CategorieComposite*, const Utilisateur*) const { return false; }
void Wiki::ls(int, const char*) {}
void Wiki::mkCat(int, const char*) {}
void Wiki::mdCatD(int, const char*) {}
void Wiki::mdCat(int, const char*) {}
void Wiki::find(int, const char*) {}
void Wiki::findR(int, const char*) {}
void Wiki::rmCat(int, const char*) {}
void Wiki::mkArt(int, const char*) {}
void Wiki::mdArt(int, const char*) {}
void Wiki::rmArt(int, const char*) {}
void Wiki::mdArtD(int, const char*) {}
void Wiki::lsDroit(int, const char*) {}
void Wiki::cat(int, const char*) {}
void Wiki::bannirArticle(int, const char*) {}
void Wiki::lsTextesEnAttenteBannis(int) {}
void Wiki::debanTextesEnAttenteBannis(int, const char*) {}
