// Code 22: a message to a user, written to his connection by its message thread when he
// is connected (DistributionMessages), kept as mail in the queue otherwise.
#include "accounts/hierarchieutilisateur.h"
#include "accounts/utilisateur.h"
#include "protocol/phrases.h"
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
  // Queued once the server lock is released: a full queue may make the send wait.
  notifier(destinataire, "98#[" + expediteur + forme + expediteur + " : " + champs[1]);
  Envoyer(slot, kMessageEnvoye);
}
