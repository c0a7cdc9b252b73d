#include "protocol/protocole.h"

#include <algorithm>
#include <cstdio>

#include "common/sha1.h"

namespace protocole {

namespace {

constexpr int kSansChamp = -1;

using enum Genre;

// Mirrors the server's command table: same codes, same field positions and counts; then
// what each field holds.
const std::vector<CommandeServeur> kTable = {
    {0, "identification", 3, 2, {kNom, kMotDePasse}},
    {1, "inscription", 3, 2, {kNom, kMotDePasse}},
    {3, "who", kSansChamp, kSansChamp, {}},
    {4, "ls", 6, 1, {kNom}},
    {5, "mkCat", 9, 2, {kNom, kNom}},
    {6, "mdCatD", 10, kChampsParDiese, {kNom, kNom, kDroit}},
    {7, "mdCat", 9, 3, {kNom, kNom, kNom}},
    {8, "find", 8, 2, {kNom, kNom}},
    {9, "findR", 9, 2, {kNom, kNom}},
    {10, "rmCat", 9, 2, {kNom, kNom}},
    {11, "mkArt", 9, 2, {kNom, kNom}},
    {12, "mdArt", 9, kChampsParDiese, {kNom, kNom, kNom, kOption}},
    {13, "rmArt", 9, kChampsParDiese, {kNom, kNom, kOption}},
    {14, "mdArtD", 10, kChampsParDiese, {kNom, kNom, kDroit}},
    {15, "mkGrp", 9, 1, {kNom}},
    {16, "rmGrp", 9, 1, {kNom}},
    {17, "lsGroupe", kSansChamp, kSansChamp, {}},
    {18, "mdGrp", 9, 2, {kNom, kNom}},
    {19, "rjGrp", 9, 1, {kNom}},
    {20, "lsMonGroupe", kSansChamp, kSansChamp, {}},
    {21, "accepter", 12, 1, {kNom}},
    {22, "send", 8, 2, {kNom, kMessage}},
    {23, "lsDroit", 7, 1, {kNom}},
    {24, "cat", 7, 2, {kNom, kNom}},
    {25, "quitGrp", kSansChamp, kSansChamp, {}},
    {26, "uQuitGrp", 12, 1, {kNom}},
    {27, "crash", kSansChamp, kSansChamp, {}},
    {28, "reboot", kSansChamp, kSansChamp, {}},
    {29, "bannir", 10, 1, {kNom}},
    {30, "enregistrer", kSansChamp, kSansChamp, {}},
    {31, "bannirArticle", 10, 2, {kNom, kNom}},
    {32, "lsTextesEnAttenteBannis", kSansChamp, kSansChamp, {}},
    {33, "debanTextesEnAttenteBannis", 12, 2, {kNom, kNom}},
    {34, "debanUti", 12, 1, {kNom}},
    {35, "historique", 14, 2, {kNom, kNom}},
    {36, "catRevision", 15, 3, {kNom, kNom, kNombre}},
    {37, "diff", 8, 4, {kNom, kNom, kNombre, kNombre}},
    {38, "restaurer", 13, 3, {kNom, kNom, kNombre}},
    {39, "modifications", 17, 1, {kNombre}},
    {40, "chercher", 12, 2, {kNom, kRecherche}},
    {86, "quit", kSansChamp, kSansChamp, {}},
};

std::string deuxChiffres(int code) {
  char texte[8];
  std::snprintf(texte, sizeof texte, "%02d", code);
  return texte;
}

// The command word cut or padded with "_" to exactly `taille` characters.
std::string motAjuste(const char* mot, int taille) {
  std::string ajuste(mot);
  ajuste.resize(static_cast<std::size_t>(std::max(taille, 0)), '_');
  return ajuste;
}

}  // namespace

Genre CommandeServeur::genre(std::size_t indice) const {
  if (genres.empty()) return Genre::kNom;
  return genres[std::min(indice, genres.size() - 1)];
}

const std::vector<CommandeServeur>& tableServeur() { return kTable; }

const CommandeServeur* commandeServeur(int code) {
  for (const auto& c : kTable) {
    if (c.code == code) return &c;
  }
  return nullptr;
}

std::string construireRequete(const CommandeServeur& commande,
                              const std::vector<std::string>& champs) {
  std::string requete = deuxChiffres(commande.code);
  if (commande.champsDepuis < 0) return requete + kSeparateur + commande.mot;
  if (commande.champsDepuis == 3) {
    requete += kSeparateur;
  } else {
    // Code, one character, the word, "#": the word fills what is left before the fields.
    const int tailleMot = commande.champsDepuis - 4;
    requete += commande.champsLus == kChampsParDiese ? ' ' : kSeparateur;
    requete += motAjuste(commande.mot, tailleMot);
    requete += kSeparateur;
  }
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
  message.resize(kTailleMaxRequete, '\0');
  return message;
}

std::vector<std::string_view> morceauxDeTexte(std::string_view texte) {
  std::vector<std::string_view> morceaux;
  for (std::size_t debut = 0; debut < texte.size(); debut += kTailleMorceauTexte) {
    morceaux.push_back(texte.substr(debut, kTailleMorceauTexte));
  }
  return morceaux;
}

bool estLongueur(std::string_view texte) {
  return !texte.empty() &&
         std::all_of(texte.begin(), texte.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace protocole
