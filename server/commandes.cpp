#include "server/commandes.h"

#include <array>

namespace {

using A = Commande::Administrateur;
using V = Wiki::ModeVerrou;

// A row's lock mode and its handler, written together so that they cannot disagree: the
// handler of a shared or exclusive row runs inside the dispatcher's Section, which it
// asserts (checked at run time) before it calls the method that requires the lock; the
// handler of a row in steps or in batches runs with no lock held and takes it only
// through a Section or changerEnLot.
#define EN_PARTAGE(appel)                          \
  V::kPartage, [](Wiki& w, int s, const char* r) { \
    w.verrouTenu();                                \
    (void)r;                                       \
    appel;                                         \
  }
#define EN_EXCLUSIF(appel)                          \
  V::kExclusif, [](Wiki& w, int s, const char* r) { \
    w.verrouTenuEnExclusif();                       \
    (void)r;                                        \
    appel;                                          \
  }
#define PAR_ETAPES(appel)                            \
  V::kParEtapes, [](Wiki& w, int s, const char* r) { \
    (void)s;                                         \
    (void)r;                                         \
    appel;                                           \
  }
#define EN_LOT(appel)                            \
  V::kEnLot, [](Wiki& w, int s, const char* r) { \
    (void)r;                                     \
    appel;                                       \
  }
#define SANS_CHAMP(methode) w.methode(s)
#define AVEC_CHAMPS(methode) w.methode(s, r)

constexpr Commande kTable[] = {
    {0, "identification", 3, 2, A::kNon, V::kExclusif, nullptr,
     "identifies the connection: name, password digest text"},
    {1, "inscription", 3, 2, A::kNon, V::kExclusif, nullptr,
     "registers an account and identifies the connection: name, password digest text"},
    {3, "who", -1, -1, A::kNon, EN_PARTAGE(SANS_CHAMP(who)), "lists the identified users"},
    {4, "ls", 6, 1, A::kNon, EN_PARTAGE(AVEC_CHAMPS(ls)), "lists a category: path"},
    {5, "mkCat", 9, 2, A::kNon, EN_LOT(AVEC_CHAMPS(mkCat)),
     "creates a category: path of the containing category, name"},
    {6, "mdCatD", 10, -1, A::kNon, EN_LOT(AVEC_CHAMPS(mdCatD)),
     "sets a category's rights: path, name, nine flags"},
    {7, "mdCat", 9, 3, A::kNon, EN_LOT(AVEC_CHAMPS(mdCat)),
     "renames a category: path, current name, new name"},
    {8, "find", 8, 2, A::kNon, EN_PARTAGE(AVEC_CHAMPS(find)),
     "searches a category: path, name sought"},
    {9, "findR", 9, 2, A::kNon, EN_PARTAGE(AVEC_CHAMPS(findR)),
     "searches a category and everything below it: path, name sought"},
    {10, "rmCat", 9, 2, A::kNon, EN_LOT(AVEC_CHAMPS(rmCat)),
     "deletes an element of a category: path, name"},
    {11, "mkArt", 9, 2, A::kNon, PAR_ETAPES(AVEC_CHAMPS(mkArt)),
     "creates an article and uploads its text: path, name"},
    {12, "mdArt", 9, -1, A::kNon, PAR_ETAPES(AVEC_CHAMPS(mdArt)),
     "renames an article or edits its text: path, current name, new name[, -a]"},
    {13, "rmArt", 9, -1, A::kNon, EN_LOT(AVEC_CHAMPS(rmArt)),
     "deletes an element of a category: path, name[, -a]"},
    {14, "mdArtD", 10, -1, A::kNon, EN_LOT(AVEC_CHAMPS(mdArtD)),
     "sets an article's rights: path, name, nine flags"},
    {15, "mkGrp", 9, 1, A::kNon, EN_EXCLUSIF(AVEC_CHAMPS(mkGrp)), "creates a group: name"},
    {16, "rmGrp", 9, 1, A::kNon, EN_EXCLUSIF(AVEC_CHAMPS(rmGrp)), "removes a group: name"},
    {17, "lsGroupe", -1, -1, A::kNon, EN_PARTAGE(SANS_CHAMP(lsGroupe)), "lists the groups"},
    {18, "mdGrp", 9, 2, A::kNon, EN_EXCLUSIF(AVEC_CHAMPS(mdGrp)),
     "renames a group: current name, new name"},
    {19, "rjGrp", 9, 1, A::kNon, EN_EXCLUSIF(AVEC_CHAMPS(rjGrp)), "asks to join a group: name"},
    {20, "lsMonGroupe", -1, -1, A::kNon, EN_PARTAGE(SANS_CHAMP(lsMonGroupe)),
     "lists the user's group"},
    {21, "accepterUtilisateurDansSonGroupe", 12, 1, A::kNon,
     EN_EXCLUSIF(AVEC_CHAMPS(accepterUtilisateurDansSonGroupe)), "accepts a waiting user: name"},
    {22, "envoyerMessageA", 8, 2, A::kNon, EN_PARTAGE(AVEC_CHAMPS(envoyerMessageA)),
     "sends a message: recipient, text"},
    {23, "lsDroit", 7, 1, A::kNon, EN_PARTAGE(AVEC_CHAMPS(lsDroit)),
     "lists the rights of a category's elements: path"},
    {24, "cat", 7, 2, A::kNon, PAR_ETAPES(AVEC_CHAMPS(cat)), "reads an article: path, name"},
    {25, "quitGrp", -1, -1, A::kNon, EN_EXCLUSIF(SANS_CHAMP(quitGrp)), "leaves the user's group"},
    {26, "uQuitGrp", 12, 1, A::kNon, EN_EXCLUSIF(AVEC_CHAMPS(uQuitGrp)), "expels a member: name"},
    {27, "crash", -1, -1, A::kRefusNotice, PAR_ETAPES(w.crash()),
     "ends the server at once, without saving"},
    {28, "reboot", -1, -1, A::kRefusNotice, PAR_ETAPES(w.reboot()),
     "saves everything and restarts the server"},
    {29, "bannirUtilisateur", 10, 1, A::kNon, EN_EXCLUSIF(AVEC_CHAMPS(bannirUtilisateur)),
     "denounces a user: name"},
    {30, "enregistrer", -1, -1, A::kRefus, EN_PARTAGE(SANS_CHAMP(enregistrer)), "saves everything"},
    {31, "bannirArticle", 10, 2, A::kNon, EN_EXCLUSIF(AVEC_CHAMPS(bannirArticle)),
     "denounces an article: path, name"},
    {32, "lsTextesEnAttenteBannis", -1, -1, A::kRefus,
     EN_PARTAGE(SANS_CHAMP(lsTextesEnAttenteBannis)), "lists the denounced articles"},
    {33, "debanTextesEnAttenteBannis", 12, 2, A::kRefus,
     EN_EXCLUSIF(AVEC_CHAMPS(debanTextesEnAttenteBannis)),
     "lifts an article's denunciation: path, name"},
    {34, "debanUtiEnAttenteBannis", 12, 1, A::kRefus,
     EN_EXCLUSIF(AVEC_CHAMPS(debanUtiEnAttenteBannis)), "releases a denounced user: name"},
    {35, "historique", 14, 2, A::kNon, PAR_ETAPES(AVEC_CHAMPS(historique)),
     "lists an article's revisions, newest first: path, name"},
    {36, "catRevision", 15, 3, A::kNon, PAR_ETAPES(AVEC_CHAMPS(catRevision)),
     "reads a revision of an article: path, name, revision number"},
    {37, "diff", 8, 4, A::kNon, PAR_ETAPES(AVEC_CHAMPS(diff)),
     "a unified diff of two revisions of an article: path, name, first and second revision"},
    {38, "restaurer", 13, 3, A::kNon, PAR_ETAPES(AVEC_CHAMPS(restaurer)),
     "makes a revision the current text of an article: path, name, revision number"},
    {39, "modifications", 17, 1, A::kNon, PAR_ETAPES(AVEC_CHAMPS(modifications)),
     "lists the last changes of the tree that the user may read: how many (1 to 1000)"},
    {40, "chercher", 12, 2, A::kNon, PAR_ETAPES(AVEC_CHAMPS(chercher)),
     "searches the texts and names of the articles of a category and below: path, words"},
    {52, "sauvegarde", -1, -1, A::kRefus, PAR_ETAPES(SANS_CHAMP(sauvegarde)),
     "writes a backup archive of the data directory in sauvegardes/ while the server serves"},
    {86, "deconnexion", -1, -1, A::kNon, V::kExclusif, nullptr, "ends the connection"},
};

#undef EN_PARTAGE
#undef EN_EXCLUSIF
#undef PAR_ETAPES
#undef EN_LOT
#undef SANS_CHAMP
#undef AVEC_CHAMPS

// Row index of every code, built once.
const std::array<const Commande*, 100>& indexDesCodes() {
  static const std::array<const Commande*, 100> index = [] {
    std::array<const Commande*, 100> i{};
    for (const auto& c : kTable) i[static_cast<std::size_t>(c.code)] = &c;
    return i;
  }();
  return index;
}

}  // namespace

const Commande* trouverCommande(int code) {
  if (code < 0 || code > 99) return nullptr;
  return indexDesCodes()[static_cast<std::size_t>(code)];
}

const Commande* debutTable() { return std::begin(kTable); }
const Commande* finTable() { return std::end(kTable); }

int codeDeRequete(const char* requete) {
  const auto chiffre = [](char c) { return c >= '0' && c <= '9'; };
  if (!chiffre(requete[0]) || !chiffre(requete[1])) return -1;
  return (requete[0] - '0') * 10 + (requete[1] - '0');
}
