/*
 * Reads the command line left to right into an OptionsWeb, each option except the help one taking
 * the argument after it as its value. A value is checked as soon as it is read, and the first bad
 * one ends the reading with a sentence in `*erreur` and no options. Rules that bind two options
 * wait until the loop is over, since the two may come in either order. File names are only stored:
 * nothing is opened here.
 */
#include "web/options.h"

#include <charconv>
#include <string_view>

#include "web/asio.h"

namespace {

constexpr int kFilsMax = 256;
constexpr int kConnexionsMax = 512;  // wikiweb's own ceiling

// Cuts at the last colon, so "::1:8080" gives "::1" and "8080". The port must be a whole number
// from 0 to 65535, but it is handed back as typed. The outputs are written only on success, so a
// refusal leaves the defaults alone.
bool separerHotePort(std::string_view texte, std::string* hote, std::string* port) {
  const std::size_t deuxPoints = texte.rfind(':');
  if (deuxPoints == std::string_view::npos || deuxPoints == 0) return false;
  const std::string_view chiffres = texte.substr(deuxPoints + 1);
  int valeur = 0;
  const auto [fin, ec] =
      std::from_chars(chiffres.data(), chiffres.data() + chiffres.size(), valeur);
  // from_chars stops at the first character it cannot use: comparing `fin` with the end refuses
  // "80a". An empty port or one too big for an int sets `ec`.
  if (ec != std::errc() || fin != chiffres.data() + chiffres.size() || valeur < 0 ||
      valeur > 65535) {
    return false;
  }
  *hote = std::string(texte.substr(0, deuxPoints));
  *port = std::string(chiffres);
  return true;
}

}  // namespace

std::optional<OptionsWeb> lireOptionsWeb(int argc, char** argv, std::string* erreur) {
  OptionsWeb options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    // Tested before the check for a value because it takes none. The loop goes on, so a wrong
    // option after it is still an error.
    if (option == "--help" || option == "-h") {
      options.aide = true;
      continue;
    }
    // An unknown option in last place ends here too, hence the double wording.
    if (i + 1 >= argc) {
      *erreur = "option inconnue ou sans valeur : " + std::string(option);
      return std::nullopt;
    }
    const std::string_view valeur = argv[++i];
    if (option == "--ecoute") {
      if (!separerHotePort(valeur, &options.adresseEcoute, &options.portEcoute)) {
        *erreur = "--ecoute attend ADRESSE:PORT";
        return std::nullopt;
      }
    } else if (option == "--serveur") {
      if (!separerHotePort(valeur, &options.hoteServeur, &options.portServeur)) {
        *erreur = "--serveur attend HOTE:PORT";
        return std::nullopt;
      }
    } else if (option == "--delai") {
      const auto [fin, ec] =
          std::from_chars(valeur.data(), valeur.data() + valeur.size(), options.delaiMinutes);
      if (ec != std::errc() || fin != valeur.data() + valeur.size() || options.delaiMinutes <= 0) {
        *erreur = "--delai attend un nombre de minutes positif";
        return std::nullopt;
      }
    } else if (option == "--fils") {
      const auto [fin, ec] =
          std::from_chars(valeur.data(), valeur.data() + valeur.size(), options.fils);
      // 0 is refused here, so one thread per hardware thread is had only by leaving the option
      // out.
      if (ec != std::errc() || fin != valeur.data() + valeur.size() || options.fils <= 0 ||
          options.fils > kFilsMax) {
        *erreur = "--fils attend un nombre de fils entre 1 et " + std::to_string(kFilsMax);
        return std::nullopt;
      }
    } else if (option == "--par-adresse" || option == "--par-utilisateur") {
      // The reference lets both ceilings share one check. A value out of range is already written
      // by then, but the nullopt drops the whole structure.
      int& nombre = option == "--par-adresse" ? options.parAdresse : options.parUtilisateur;
      const auto [fin, ec] = std::from_chars(valeur.data(), valeur.data() + valeur.size(), nombre);
      if (ec != std::errc() || fin != valeur.data() + valeur.size() || nombre <= 0 ||
          nombre > kConnexionsMax) {
        *erreur =
            std::string(option) + " attend un nombre entre 1 et " + std::to_string(kConnexionsMax);
        return std::nullopt;
      }
    } else if (option == "--mandataire") {
      boost::system::error_code ec;
      // The error_code overload reports a bad address without throwing. The parsed result is
      // dropped and the text kept as typed.
      asio::ip::make_address(std::string(valeur), ec);
      if (ec) {
        *erreur = "--mandataire attend une adresse IP";
        return std::nullopt;
      }
      options.mandataire = std::string(valeur);
    } else if (option == "--secret") {
      options.secret = std::string(valeur);
    } else if (option == "--invite") {
      options.invite = std::string(valeur);
    } else if (option == "--invite-mot-de-passe") {
      options.motDePasseInvite = std::string(valeur);
    } else if (option == "--certificat") {
      options.certificat = std::string(valeur);
    } else if (option == "--cle") {
      options.cle = std::string(valeur);
    } else {
      *erreur = "option inconnue : " + std::string(option);
      return std::nullopt;
    }
  }
  // Empty stands for not given, so an option passed with an empty value counts as absent in this
  // check and the next.
  if (options.certificat.empty() != options.cle.empty()) {
    *erreur = "--certificat et --cle vont ensemble";
    return std::nullopt;
  }
  if (options.invite.empty() != options.motDePasseInvite.empty()) {
    *erreur = "--invite et --invite-mot-de-passe vont ensemble";
    return std::nullopt;
  }
  return options;
}
