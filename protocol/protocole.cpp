/*
 * Lays out a request as the bytes the server reads and prepares uploads around it.
 * construireRequete joins a command's code, word and fields without checking them, so its callers
 * must refuse a "#" or an oversized result first. An upload is announced by messageLongueur, then
 * sent as the pieces from morceauxDeTexte.
 */
#include "protocol/protocole.h"

#include <algorithm>
#include <cstdio>

#include "common/sha1.h"

namespace protocole {

namespace {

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

std::string construireRequete(const Commande& commande, const std::vector<std::string>& champs) {
  std::string requete = deuxChiffres(commande.code);
  // A command with a negative champsDepuis takes no fields: whatever champs holds is dropped here.
  if (commande.champsDepuis < 0) return requete + kSeparateur + commande.mot;
  if (commande.champsDepuis == 3) {
    requete += kSeparateur;
  } else {
    // Code, one character, the word, "#": the word fills what is left before the fields.
    const int tailleMot = commande.champsDepuis - 4;
    requete += commande.champsLus == kChampsParDiese ? ' ' : kSeparateur;
    // With champsDepuis 10, the word gets 6 characters: code 7 and "mkArt" give "07#mkArt_#", and
    // the first field starts at byte 10.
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

// The pieces are views into texte, which must outlive them. 2500 bytes give 1000, 1000 and 500; an
// empty text gives none.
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
