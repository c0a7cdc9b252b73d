/*
 * Holds the order of the text exchanges as a state machine. The driver calls suivante() for a
 * step, performs it, and gives what a wait brought to recu(), which reads it according to the
 * phase. Sending phases advance inside suivante(), waiting ones inside recu() or televerser(), and
 * a reply that does not fit ends the exchange as its result.
 */
#include "protocol/echanges.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "protocol/protocole.h"

namespace echanges {

bool estInvitation(std::string_view reponse, std::string* reste) {
  // On a refusal `*reste` is left untouched.
  if (!reponse.starts_with(protocole::kInvitationTexte)) return false;
  *reste = std::string(reponse.substr(protocole::kInvitationTexte.size()));
  return true;
}

bool longueurAnnoncee(std::string_view reponse, std::size_t* longueur) {
  if (!protocole::estLongueur(reponse)) return false;
  *longueur = std::strtoull(std::string(reponse).c_str(), nullptr, 10);
  return true;
}

std::vector<std::string> messagesTeleversement(std::string_view texte) {
  // The length counts bytes, not characters, and must describe exactly the text cut up below.
  std::vector<std::string> messages = {protocole::messageLongueur(texte.size())};
  for (std::string_view morceau : protocole::morceauxDeTexte(texte)) {
    messages.emplace_back(morceau);
  }
  return messages;
}

bool retirerOctetsNuls(std::string* texte) { return std::erase(*texte, '\0') > 0; }

Deroulement Deroulement::lecture() { return Deroulement(Sorte::kLecture, Phase::kLongueur); }
Deroulement Deroulement::creation() { return Deroulement(Sorte::kCreation, Phase::kInvitation); }
Deroulement Deroulement::edition(bool avecTexte) {
  return Deroulement(avecTexte ? Sorte::kEdition : Sorte::kRenommage, Phase::kInvitation);
}

void Deroulement::finir(std::string resultat, bool texteLu) {
  phase_ = Phase::kFini;
  resultat_ = std::move(resultat);
  texteLu_ = texteLu;
}

std::string accuseEdition() {
  std::string accuse(kAccuse);
  accuse.resize(protocole::kTailleMaxRequete, '\0');
  return accuse;
}

Deroulement::Etape Deroulement::suivante() {
  using G = Etape::Genre;
  // This comes before the phase's own step, so the glued reply is back in the driver's hands
  // before a wait is asked. After "#t120", "120" is put back, then the next wait receives it.
  if (!reste_.empty()) return {G::kRemettre, std::exchange(reste_, {})};
  switch (phase_) {
    case Phase::kInvitation:
    case Phase::kLongueur:
    case Phase::kFinale:
      attente_ = true;
      return {G::kAttendreReponse, {}};
    case Phase::kAccuse:
      // The reader is told first: the text may follow the acknowledgement at once.
      if (!attente_) {
        // The flag splits this phase in two: the first call prepares the reading, the second
        // sends.
        attente_ = true;
        return {G::kPreparerLecture, {}, longueur_};
      }
      attente_ = false;
      phase_ = Phase::kTexte;
      return {G::kEnvoyer, sorte_ == Sorte::kEdition ? accuseEdition() : std::string(kAccuse)};
    case Phase::kTexte:
      attente_ = true;
      return {G::kLireTexte, {}, longueur_};
    case Phase::kAttenteTexte:
      return {G::kDemanderTexte, {}};
    case Phase::kEnvoi:
      // Index 0 is the length, so the pause falls between it and the first piece. With three
      // messages the steps are send, pause, send, send; with one there is no pause.
      if (prochainEnvoi_ == 1 && !attente_) {
        attente_ = true;
        return {G::kPause, {}};
      }
      attente_ = false;
      // Tested before the index moves, so the phase changes along with the last message.
      if (prochainEnvoi_ + 1 == envois_.size()) phase_ = Phase::kFinale;
      return {G::kEnvoyer, std::move(envois_[prochainEnvoi_++])};
    case Phase::kFini:
      break;
  }
  return {G::kFini, {}};
}

void Deroulement::recu(std::string texte) {
  attente_ = false;
  switch (phase_) {
    case Phase::kInvitation:
      if (!estInvitation(texte, &reste_)) return finir(std::move(texte), false);
      // A rename has no text to exchange, so its next reply is already the final one.
      phase_ = sorte_ == Sorte::kEdition    ? Phase::kLongueur
               : sorte_ == Sorte::kCreation ? Phase::kAttenteTexte
                                            : Phase::kFinale;
      return;
    case Phase::kLongueur:
      if (!longueurAnnoncee(texte, &longueur_)) return finir(std::move(texte), false);
      phase_ = Phase::kAccuse;
      return;
    case Phase::kTexte:
      // A reading ends here, while an edit keeps the text and waits for its replacement.
      if (sorte_ == Sorte::kLecture) return finir(std::move(texte), true);
      actuel_ = std::move(texte);
      phase_ = Phase::kAttenteTexte;
      return;
    case Phase::kFinale:
      return finir(std::move(texte), false);
    case Phase::kAccuse:
    case Phase::kAttenteTexte:
    case Phase::kEnvoi:
    case Phase::kFini:
      return;
  }
}

void Deroulement::televerser(std::string texte) {
  // A call in another phase is ignored, so an upload under way cannot be replaced.
  if (phase_ != Phase::kAttenteTexte) return;
  envois_ = messagesTeleversement(texte);
  prochainEnvoi_ = 0;
  phase_ = Phase::kEnvoi;
}

}  // namespace echanges
