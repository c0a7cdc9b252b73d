/*
 * Turns a text file of settings into a Parametres value. charger starts from the defaults and
 * takes the file line by line: trim, split at the equals sign, then one branch per key that checks
 * the value before storing it. lireEntier and lireDecimal write their result only on success, so a
 * refused value leaves its field untouched and reading goes on. When a key appears twice, the
 * later valid line wins.
 */
#include "network/parametres.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "common/console.h"

namespace {

// Carriage returns count as blanks, so a file with Windows line ends reads the same.
std::string sansBlancs(const std::string& texte) {
  const auto debut = texte.find_first_not_of(" \t\r");
  if (debut == std::string::npos) return {};
  const auto fin = texte.find_last_not_of(" \t\r");
  return texte.substr(debut, fin - debut + 1);
}

// A whole decimal integer within [minimum, maximum], or false.
bool lireEntier(const std::string& texte, long long minimum, long long maximum, long long& valeur) {
  // strtoll reads an empty string as 0 with nothing left over, which could pass the tests below.
  if (texte.empty()) return false;
  // strtoll sets errno on overflow but does not clear it on success, so an earlier error would be
  // taken for one here.
  errno = 0;
  char* fin = nullptr;
  const long long lu = std::strtoll(texte.c_str(), &fin, 10);
  if (errno != 0 || *fin != '\0' || lu < minimum || lu > maximum) return false;
  valeur = lu;
  return true;
}

// A decimal number ("24", "0.5") within [minimum, maximum], or false.
bool lireDecimal(const std::string& texte, double minimum, double maximum, double& valeur) {
  // The character filter keeps out signs, exponents, hexadecimal, "inf" and "nan", which strtod
  // would accept; "1.2.3" passes it and is refused below, because strtod stops at the second dot.
  if (texte.empty() || texte.find_first_not_of("0123456789.") != std::string::npos) return false;
  errno = 0;
  char* fin = nullptr;
  const double lu = std::strtod(texte.c_str(), &fin);
  if (errno != 0 || *fin != '\0' || !(lu >= minimum && lu <= maximum)) return false;
  valeur = lu;
  return true;
}

void signalerValeurInvalide(const std::string& cle, const std::string& parDefaut) {
  console::ligne("Valeur invalide pour le paramètre " + cle +
                 " dans le fichier parametres, la valeur par défaut " + parDefaut +
                 " est utilisée.");
}

}  // namespace

Parametres Parametres::charger(const std::string& chemin) {
  Parametres p;
  std::ifstream fichier(chemin);
  if (!fichier) return p;
  std::string ligne;
  while (std::getline(fichier, ligne)) {
    const std::string propre = sansBlancs(ligne);
    // Only a leading # makes a comment: in "revisions_max=5 # note" the value is "5 # note", which
    // is refused.
    if (propre.empty() || propre[0] == '#') continue;
    const auto egal = propre.find('=');
    if (egal == std::string::npos) {
      console::ligne("Ligne invalide dans le fichier parametres, elle est ignorée : " + propre);
      continue;
    }
    const std::string cle = sansBlancs(propre.substr(0, egal));
    const std::string valeur = sansBlancs(propre.substr(egal + 1));
    long long entier = 0;
    if (cle == "adresse_diffusion") {
      in_addr adresse{};
      // The parsed address serves only as a check; the text itself is what is kept.
      if (::inet_pton(AF_INET, valeur.c_str(), &adresse) == 1) {
        p.adresseDiffusion = valeur;
      } else {
        signalerValeurInvalide(cle, kAdresseDiffusionParDefaut);
      }
    } else if (cle == "delai_inactivite") {
      // The upper bound, 31536000 seconds, fits a 32-bit int, so the cast loses nothing.
      if (lireEntier(valeur, 1, 365LL * 24 * 3600, entier)) {
        p.delaiInactivite = static_cast<int>(entier);
      } else {
        signalerValeurInvalide(cle, std::to_string(kDelaiInactiviteParDefaut));
      }
    } else if (cle == "taille_max_article") {
      // The bound is 1099511627776, beyond 32 bits, hence a long long field and no cast.
      if (lireEntier(valeur, 0, 1LL << 40, entier)) {
        p.tailleMaxArticle = entier;
      } else {
        signalerValeurInvalide(cle, std::to_string(kTailleMaxArticleParDefaut));
      }
    } else if (cle == "trace_envois") {
      // The match is exact, so "Oui" is refused.
      if (valeur == kOui || valeur == kNon) {
        p.traceEnvois = valeur == kOui;
      } else {
        signalerValeurInvalide(cle, kOui);
      }
    } else if (cle == "revisions_max") {
      if (lireEntier(valeur, 0, 1000000000, entier)) {
        p.revisionsMax = static_cast<int>(entier);
      } else {
        signalerValeurInvalide(cle, std::to_string(kRevisionsMaxParDefaut));
      }
    } else if (cle == "modifications_jours") {
      if (lireEntier(valeur, 1, 36500, entier)) {
        p.modificationsJours = static_cast<int>(entier);
      } else {
        signalerValeurInvalide(cle, std::to_string(kModificationsJoursParDefaut));
      }
    } else if (cle == "corbeille_jours") {
      if (lireEntier(valeur, 1, 36500, entier)) {
        p.corbeilleJours = static_cast<int>(entier);
      } else {
        signalerValeurInvalide(cle, std::to_string(kCorbeilleJoursParDefaut));
      }
    } else if (cle == "recherche_lot") {
      if (lireEntier(valeur, 1, 1000000, entier)) {
        p.rechercheLot = static_cast<int>(entier);
      } else {
        signalerValeurInvalide(cle, std::to_string(kRechercheLotParDefaut));
      }
    } else if (cle == "recherche_pause_ms") {
      if (lireEntier(valeur, 0, 60000, entier)) {
        p.recherchePause = static_cast<int>(entier);
      } else {
        signalerValeurInvalide(cle, std::to_string(kRecherchePauseParDefaut));
      }
    } else if (cle == "connexions_max") {
      if (lireEntier(valeur, 1, kConnexionsMaxLimite, entier)) {
        p.connexionsMax = static_cast<int>(entier);
      } else {
        signalerValeurInvalide(cle, std::to_string(kConnexionsMaxParDefaut));
      }
    } else if (cle == "droits_defaut") {
      // Tested and kept as text because leading zeros count: "011111111" is nine flags, while
      // eight digits are refused.
      if (valeur.size() == 9 && valeur.find_first_not_of("01") == std::string::npos) {
        p.droitsDefaut = valeur;
      } else {
        signalerValeurInvalide(cle, kDroitsDefautParDefaut);
      }
    } else if (cle == "sauvegarde_heures") {
      if (!lireDecimal(valeur, 0, kSauvegardeHeuresLimite, p.sauvegardeHeures)) {
        // Written out because std::to_string would give "24.000000"; it has to follow
        // kSauvegardeHeuresParDefaut.
        signalerValeurInvalide(cle, "24");
      }
    } else if (cle == "sauvegardes_max") {
      if (lireEntier(valeur, 1, 10000, entier)) {
        p.sauvegardesMax = static_cast<int>(entier);
      } else {
        signalerValeurInvalide(cle, std::to_string(kSauvegardesMaxParDefaut));
      }
    } else {
      console::ligne("Paramètre inconnu dans le fichier parametres, il est ignoré : " + cle);
    }
  }
  return p;
}
