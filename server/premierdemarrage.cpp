#include "server/premierdemarrage.h"

#include <termios.h>
#include <unistd.h>

#include <string>

#include "common/console.h"

namespace premierdemarrage {

namespace {

// The echo of a terminal, off for the scope; nothing on what is not a terminal. The
// line end that the reader typed is not echoed either: the destructor writes one.
class SansEcho {
 public:
  explicit SansEcho(int terminal) : terminal_(terminal) {
    if (terminal_ < 0 || ::isatty(terminal_) == 0 || ::tcgetattr(terminal_, &avant_) != 0) return;
    termios sansEcho = avant_;
    sansEcho.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    actif_ = ::tcsetattr(terminal_, TCSANOW, &sansEcho) == 0;
  }
  ~SansEcho() {
    if (!actif_) return;
    ::tcsetattr(terminal_, TCSANOW, &avant_);
    console::ligne("");
  }
  SansEcho(const SansEcho&) = delete;
  SansEcho& operator=(const SansEcho&) = delete;

 private:
  int terminal_;
  termios avant_{};
  bool actif_ = false;
};

// One answer: the next word of `entree`, or nothing when it has ended.
std::optional<std::string> reponse(std::istream& entree) {
  std::string mot;
  if (!(entree >> mot)) return std::nullopt;
  return mot;
}

// Asks for a name until the answer holds no "#".
std::optional<std::string> nom(std::istream& entree, std::string_view question) {
  for (;;) {
    console::texte(question);
    std::optional<std::string> mot = reponse(entree);
    if (!mot || mot->find('#') == std::string::npos) return mot;
    console::ligne(kNomAvecDiese);
  }
}

// The password: the echo goes off before the question is shown, so nothing typed after
// the question appears.
std::optional<std::string> motDePasse(std::istream& entree, int terminal) {
  SansEcho sansEcho(terminal);
  console::texte("Veuillez entrer le mot de passe de l'admin : ");
  return reponse(entree);
}

}  // namespace

std::optional<ReponsesConfiguration> demander(std::istream& entree, int terminal) {
  console::ligne("Veuillez configurer la partie utilisateur du serveur...");
  ReponsesConfiguration reponses;
  std::optional<std::string> mot = nom(entree, "Veuillez entrer le pseudo de l'admin : ");
  if (mot) {
    reponses.nomAdmin = std::move(*mot);
    mot = motDePasse(entree, terminal);
  }
  if (mot) {
    reponses.motDePasse = std::move(*mot);
    mot = nom(entree,
              "Entrez le nom du groupe qui contiendra tous les utilisateurs et tous les "
              "sous-groupes d'utilisateurs : ");
  }
  if (mot) {
    reponses.groupeRacine = std::move(*mot);
    mot = nom(entree, "Entrez le nom du groupe qui contiendra les utilisateurs bannis : ");
  }
  if (!mot) {
    console::ligne(kEntreeTerminee);
    return std::nullopt;
  }
  reponses.groupeBannis = std::move(*mot);
  return reponses;
}

}  // namespace premierdemarrage
