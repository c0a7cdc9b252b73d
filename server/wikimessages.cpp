// Code 22: a message to a user, written to his connection by its message thread when he
// is connected (DistributionMessages), kept as mail in the queue otherwise.
#include <algorithm>

#include "accounts/hierarchieutilisateur.h"
#include "accounts/utilisateur.h"
#include "network/filemessages.h"
#include "protocol/phrases.h"
#include "server/commandes.h"
#include "server/wiki.h"

using phrases::kMessageEnvoye;

void Wiki::envoyerMessageA(int slot, const Champs& champs) {
  const std::string& nom = champs[0];
  Utilisateur* destinataire = hierarchieUtilisateur_->estUtilisateur(nom);
  if (destinataire == nullptr) {
    Envoyer(slot, "Aucun utilisateur " + nom + " trouvé sur ce serveur.");
    return;
  }
  const std::string expediteur = getUtilisateur(slot)->getNom();
  const char* forme = destinataire->estConnecte() ? "|conversation] " : "|mail] ";
  std::string message = "98#[" + expediteur + forme + expediteur + " : ";
  // The queue carries at most FileMessages::kTailleMax bytes: a longer message would
  // arrive cut while its sender read that it was sent.
  if (message.size() + champs[1].size() > FileMessages::kTailleMax) {
    const std::size_t place =
        FileMessages::kTailleMax - std::min(message.size(), FileMessages::kTailleMax);
    Envoyer(slot, std::string(phrases::kMessageTropLong) + std::to_string(place) +
                      std::string(phrases::kMessageTropLongFin));
    return;
  }
  message += champs[1];
  // Queued once the server lock is released (a full queue may make the send wait); the
  // sender's reply says whether the queue took it.
  remettre(slot, destinataire, std::move(message), kMessageEnvoye, phrases::kMessageNonRemis);
}

// The commands this file serves (server/commandes.h).
COMMANDE_EN_PARTAGE(22, w.envoyerMessageA(s, c));
