/*
 * Builds the bytes the client sends and recognises a length in what it receives. A caller finds a
 * row of the table by its code and gives it to construireRequete with the fields; the row's two
 * numbers decide the shape of the prefix. The upload helpers do not use the table. The table is
 * constant and the functions keep no state.
 */
#include "client/protocole.h"

#include <algorithm>
#include <cstdio>

#include "common/sha1.h"

namespace protocole {

namespace {

// Has the same value as kChampsParDiese, so `champsLus` alone cannot tell them apart;
// construireRequete looks at `champsDepuis` first.
constexpr int kSansChamp = -1;

// Mirrors the server's command table: same codes, same field positions and counts.
const std::vector<CommandeServeur> kTable = {
    {0, "identification", 3, 2},
    {1, "inscription", 3, 2},
    {3, "who", kSansChamp, kSansChamp},
    {4, "ls", 6, 1},
    {5, "mkCat", 9, 2},
    {6, "mdCatD", 10, kChampsParDiese},
    {7, "mdCat", 9, 3},
    {8, "find", 8, 2},
    {9, "findR", 9, 2},
    {10, "rmCat", 9, 2},
    {11, "mkArt", 9, 2},
    {12, "mdArt", 9, kChampsParDiese},
    {13, "rmArt", 9, kChampsParDiese},
    {14, "mdArtD", 10, kChampsParDiese},
    {15, "mkGrp", 9, 1},
    {16, "rmGrp", 9, 1},
    {17, "lsGroupe", kSansChamp, kSansChamp},
    {18, "mdGrp", 9, 2},
    {19, "rjGrp", 9, 1},
    {20, "lsMonGroupe", kSansChamp, kSansChamp},
    {21, "accepter", 12, 1},
    {22, "send", 8, 2},
    {23, "lsDroit", 7, 1},
    {24, "cat", 7, 2},
    {25, "quitGrp", kSansChamp, kSansChamp},
    {26, "uQuitGrp", 12, 1},
    {27, "crash", kSansChamp, kSansChamp},
    {28, "reboot", kSansChamp, kSansChamp},
    {29, "bannir", 10, 1},
    {30, "enregistrer", kSansChamp, kSansChamp},
    {31, "bannirArticle", 10, 2},
    {32, "lsTextesEnAttenteBannis", kSansChamp, kSansChamp},
    {33, "debanTextesEnAttenteBannis", 12, 2},
    {34, "debanUti", 12, 1},
    {35, "historique", 14, 2},
    {36, "catRevision", 15, 3},
    {37, "diff", 8, 4},
    {38, "restaurer", 13, 3},
    {39, "modifications", 17, 1},
    {40, "chercher", 12, 2},
    {86, "quit", kSansChamp, kSansChamp},
};

std::string deuxChiffres(int code) {
  char texte[8];
  std::snprintf(texte, sizeof texte, "%02d", code);
  return texte;
}

// The command word cut or padded with "_" to exactly `taille` characters.
std::string motAjuste(const char* mot, int taille) {
  std::string ajuste(mot);
  // Cutting is as normal as padding: lsDroit has its fields at 7, which leaves 3 characters, so it
  // is sent as "lsD".
  ajuste.resize(static_cast<std::size_t>(std::max(taille, 0)), '_');
  return ajuste;
}

}  // namespace

const std::vector<CommandeServeur>& tableServeur() { return kTable; }

const CommandeServeur* commandeServeur(int code) {
  // Searched rather than indexed because the codes have gaps, such as 2 and 41 to 85. The pointer
  // stays valid for the whole run.
  for (const auto& c : kTable) {
    if (c.code == code) return &c;
  }
  return nullptr;
}

std::string construireRequete(const CommandeServeur& commande,
                              const std::vector<std::string>& champs) {
  std::string requete = deuxChiffres(commande.code);
  // Any fields passed are ignored here: who gives "03#who".
  if (commande.champsDepuis < 0) return requete + kSeparateur + commande.mot;
  if (commande.champsDepuis == 3) {
    requete += kSeparateur;
  } else {
    // Code, one character, the word, "#": the word fills what is left before the fields.
    const int tailleMot = commande.champsDepuis - 4;
    // With a space here, the "#" after the word is the only one in the prefix: mdCatD gives "06
    // mdCatD#", ten characters, matching its position 10. ls gives "04#ls#", six.
    requete += commande.champsLus == kChampsParDiese ? ' ' : kSeparateur;
    requete += motAjuste(commande.mot, tailleMot);
    requete += kSeparateur;
  }
  // The number of fields is not compared with `champsLus`; the caller must supply the right count.
  // An empty field keeps its place between separators.
  for (std::size_t i = 0; i < champs.size(); ++i) {
    if (i > 0) requete += kSeparateur;
    requete += champs[i];
  }
  return requete;
}

bool contientSeparateur(std::string_view texte) {
  return texte.find(kSeparateur) != std::string_view::npos;
}

std::string texteDigest(const std::string& motDePasse) {
  std::string digest;
  calculerDigestTexte(motDePasse, digest);
  return digest;
}

std::string messageLongueur(std::size_t longueur) {
  std::string message = std::to_string(longueur);
  // A 64-bit length has at most 20 digits, so this only ever pads: 1500 becomes four digits and
  // 1020 zero bytes.
  message.resize(kTailleMaxRequete, '\0');
  return message;
}

// The pieces are views into `texte`, whose bytes must stay alive until they are sent or copied.
// Cuts fall on byte counts, so a multi-byte character may be split between two pieces.
std::vector<std::string_view> morceauxDeTexte(std::string_view texte) {
  std::vector<std::string_view> morceaux;
  for (std::size_t debut = 0; debut < texte.size(); debut += kTailleMorceauTexte) {
    morceaux.push_back(texte.substr(debut, kTailleMorceauTexte));
  }
  return morceaux;
}

bool estLongueur(std::string_view texte) {
  // The empty text needs its own test, since all_of is true when there is nothing to check.
  return !texte.empty() &&
         std::all_of(texte.begin(), texte.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace protocole
