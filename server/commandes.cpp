#include "server/commandes.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using V = Wiki::ModeVerrou;

// The server's side of a command: its handler, beside the lock mode it was written for.
struct Gestionnaire {
  int code;
  Wiki::ModeVerrou verrou;
  void (*executer)(Wiki& wiki, int slot, const protocole::Champs& champs);  // null: the loop's
};

// A row's lock mode and its handler, written together so that they cannot disagree: the
// handler of a shared or exclusive row runs inside the dispatcher's Section, which it
// asserts (checked at run time) before it calls the method that requires the lock; the
// handler of a row in steps or in batches runs with no lock held and takes it only
// through a Section or changerEnLot.
#define EN_PARTAGE(appel)                                       \
  V::kPartage, [](Wiki& w, int s, const protocole::Champs& c) { \
    w.verrouTenu();                                             \
    (void)c;                                                    \
    appel;                                                      \
  }
#define EN_EXCLUSIF(appel)                                       \
  V::kExclusif, [](Wiki& w, int s, const protocole::Champs& c) { \
    w.verrouTenuEnExclusif();                                    \
    (void)c;                                                     \
    appel;                                                       \
  }
#define PAR_ETAPES(appel)                                         \
  V::kParEtapes, [](Wiki& w, int s, const protocole::Champs& c) { \
    (void)s;                                                      \
    (void)c;                                                      \
    appel;                                                        \
  }
#define EN_LOT(appel)                                         \
  V::kEnLot, [](Wiki& w, int s, const protocole::Champs& c) { \
    (void)c;                                                  \
    appel;                                                    \
  }
#define SANS_CHAMP(methode) w.methode(s)
#define AVEC_CHAMPS(methode) w.methode(s, c)

constexpr Gestionnaire kGestionnaires[] = {
    {0, V::kExclusif, nullptr},
    {1, V::kExclusif, nullptr},
    {3, EN_PARTAGE(SANS_CHAMP(who))},
    {4, EN_PARTAGE(AVEC_CHAMPS(ls))},
    {5, EN_LOT(AVEC_CHAMPS(mkCat))},
    {6, EN_LOT(AVEC_CHAMPS(mdCatD))},
    {7, EN_LOT(AVEC_CHAMPS(mdCat))},
    {8, EN_PARTAGE(AVEC_CHAMPS(find))},
    {9, EN_PARTAGE(AVEC_CHAMPS(findR))},
    {10, EN_LOT(AVEC_CHAMPS(rmCat))},
    {11, PAR_ETAPES(AVEC_CHAMPS(mkArt))},
    {12, PAR_ETAPES(AVEC_CHAMPS(mdArt))},
    {13, EN_LOT(AVEC_CHAMPS(rmArt))},
    {14, EN_LOT(AVEC_CHAMPS(mdArtD))},
    {15, EN_EXCLUSIF(AVEC_CHAMPS(mkGrp))},
    {16, EN_EXCLUSIF(AVEC_CHAMPS(rmGrp))},
    {17, EN_PARTAGE(SANS_CHAMP(lsGroupe))},
    {18, EN_EXCLUSIF(AVEC_CHAMPS(mdGrp))},
    {19, EN_EXCLUSIF(AVEC_CHAMPS(rjGrp))},
    {20, EN_PARTAGE(SANS_CHAMP(lsMonGroupe))},
    {21, EN_EXCLUSIF(AVEC_CHAMPS(accepterUtilisateurDansSonGroupe))},
    {22, EN_PARTAGE(AVEC_CHAMPS(envoyerMessageA))},
    {23, EN_PARTAGE(AVEC_CHAMPS(lsDroit))},
    {24, PAR_ETAPES(AVEC_CHAMPS(cat))},
    {25, EN_EXCLUSIF(SANS_CHAMP(quitGrp))},
    {26, EN_EXCLUSIF(AVEC_CHAMPS(uQuitGrp))},
    {27, PAR_ETAPES(w.crash())},
    {28, PAR_ETAPES(w.reboot())},
    {29, EN_EXCLUSIF(AVEC_CHAMPS(bannirUtilisateur))},
    {30, EN_PARTAGE(SANS_CHAMP(enregistrer))},
    {31, EN_EXCLUSIF(AVEC_CHAMPS(bannirArticle))},
    {32, EN_PARTAGE(SANS_CHAMP(lsTextesEnAttenteBannis))},
    {33, EN_EXCLUSIF(AVEC_CHAMPS(debanTextesEnAttenteBannis))},
    {34, EN_EXCLUSIF(AVEC_CHAMPS(debanUtiEnAttenteBannis))},
    {35, PAR_ETAPES(AVEC_CHAMPS(historique))},
    {36, PAR_ETAPES(AVEC_CHAMPS(catRevision))},
    {37, PAR_ETAPES(AVEC_CHAMPS(diff))},
    {38, PAR_ETAPES(AVEC_CHAMPS(restaurer))},
    {39, PAR_ETAPES(AVEC_CHAMPS(modifications))},
    {40, PAR_ETAPES(AVEC_CHAMPS(chercher))},
    {41, PAR_ETAPES(AVEC_CHAMPS(joindre))},
    {42, PAR_ETAPES(AVEC_CHAMPS(fichiers))},
    {43, PAR_ETAPES(AVEC_CHAMPS(lireFichier))},
    {44, PAR_ETAPES(AVEC_CHAMPS(rmFichier))},
    {45, EN_LOT(AVEC_CHAMPS(suivre))},
    {46, EN_LOT(AVEC_CHAMPS(nePlusSuivre))},
    {47, PAR_ETAPES(AVEC_CHAMPS(suivis))},
    {48, PAR_ETAPES(AVEC_CHAMPS(corbeille))},
    {49, PAR_ETAPES(AVEC_CHAMPS(retablir))},
    {50, PAR_ETAPES(AVEC_CHAMPS(motDePasse))},
    {51, EN_LOT(AVEC_CHAMPS(deplacer))},
    {52, PAR_ETAPES(SANS_CHAMP(sauvegarde))},
    {53, PAR_ETAPES(AVEC_CHAMPS(liens))},
    {86, V::kExclusif, nullptr},
};

#undef EN_PARTAGE
#undef EN_EXCLUSIF
#undef PAR_ETAPES
#undef EN_LOT
#undef SANS_CHAMP
#undef AVEC_CHAMPS

const Gestionnaire* gestionnaire(int code) {
  for (const Gestionnaire& g : kGestionnaires) {
    if (g.code == code) return &g;
  }
  return nullptr;
}

// The protocol's rows with their handlers, made once; a disagreement of the two tables
// ends the program at its first request, before anything runs on it.
const std::vector<Commande>& table() {
  static const std::vector<Commande> lignes = [] {
    const std::vector<std::string> ecarts = ecartsDesTables();
    for (const std::string& e : ecarts)
      std::fprintf(stderr, "table des commandes : %s\n", e.c_str());
    if (!ecarts.empty()) std::abort();
    std::vector<Commande> t;
    for (const protocole::Commande& ligne : protocole::tableServeur()) {
      t.push_back(Commande{ligne, gestionnaire(ligne.code)->executer});
    }
    return t;
  }();
  return lignes;
}

const std::array<const Commande*, 100>& indexDesCodes() {
  static const std::array<const Commande*, 100> index = [] {
    std::array<const Commande*, 100> i{};
    for (const auto& c : table()) i[static_cast<std::size_t>(c.code)] = &c;
    return i;
  }();
  return index;
}

}  // namespace

std::vector<std::string> ecartsDesTables() {
  std::vector<std::string> ecarts;
  for (const protocole::Commande& ligne : protocole::tableServeur()) {
    const Gestionnaire* g = gestionnaire(ligne.code);
    if (g == nullptr) {
      ecarts.push_back(std::to_string(ligne.code) + " n'a pas de gestionnaire");
    } else if (g->verrou != ligne.verrou) {
      ecarts.push_back(std::to_string(ligne.code) + " : le gestionnaire n'attend pas ce verrou");
    }
  }
  for (const Gestionnaire& g : kGestionnaires) {
    if (protocole::commandeServeur(g.code) == nullptr) {
      ecarts.push_back(std::to_string(g.code) + " n'est pas une commande du protocole");
    }
  }
  return ecarts;
}

const Commande* trouverCommande(int code) {
  if (code < 0 || code > 99) return nullptr;
  return indexDesCodes()[static_cast<std::size_t>(code)];
}

const Commande* debutTable() { return table().data(); }
const Commande* finTable() { return table().data() + table().size(); }

int codeDeRequete(const char* requete) {
  const auto chiffre = [](char c) { return c >= '0' && c <= '9'; };
  if (!chiffre(requete[0]) || !chiffre(requete[1])) return -1;
  return (requete[0] - '0') * 10 + (requete[1] - '0');
}
