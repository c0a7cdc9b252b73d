#include "server/repartiteur.h"

#include "accounts/groupe.h"
#include "accounts/hierarchieutilisateur.h"
#include "accounts/utilisateur.h"
#include "server/section.h"
#include "server/textes.h"

namespace {

// Unwritten history entries of a user from which they are appended to the user's file.
constexpr std::size_t kEntreesHistoriqueEnMemoire = 4096;

}  // namespace

bool Repartiteur::noterHistorique(Utilisateur& utilisateur, const std::string& requete) {
  // A long session's history goes to its file now and then, not only when the user
  // leaves or the administrator saves: the memory holds only the unwritten part. A write
  // that fails is tried again 4,096 requests later, not at every request.
  return utilisateur.ajoutHistorique(requete) % kEntreesHistoriqueEnMemoire == 0;
}

void Repartiteur::ecrireHistorique(Utilisateur& utilisateur) {
  wiki_.getHierarchieUtilisateur()->enregistrerHistoriqueUtilisateur(&utilisateur);
}

bool Repartiteur::franchirPortes(int slot, const Commande* commande,
                                 const Utilisateur& utilisateur) {
  const bool banni = utilisateur.getGroupe() != nullptr &&
                     utilisateur.getGroupe()->getNom() ==
                         wiki_.getHierarchieUtilisateur()->getGroupeBannis()->getNom();
  if (banni) {
    wiki_.Envoyer(slot, textes::kBanni);
    return false;
  }
  if (commande != nullptr && commande->porte != Commande::Administrateur::kNon &&
      utilisateur.getNom() != wiki_.nomAdministrateur()) {
    if (commande->porte == Commande::Administrateur::kRefusNotice) {
      wiki_.Envoyer(slot, std::string("99#") + std::string(textes::kSeulAdministrateur));
    } else {
      wiki_.Envoyer(slot, textes::kSeulAdministrateur);
    }
    return false;
  }
  return commande != nullptr;
}

void Repartiteur::executer(int slot, int code, Utilisateur& utilisateur,
                           const std::string& requete) {
  // The history entry and the gates run under the lock: a reboot frees the records while
  // this thread may still run.
  const Commande* commande = trouverCommande(code);
  if (commande != nullptr && commande->executer == nullptr) commande = nullptr;
  switch (commande == nullptr ? Wiki::ModeVerrou::kParEtapes : commande->verrou) {
    case Wiki::ModeVerrou::kPartage:
    case Wiki::ModeVerrou::kExclusif:
      executerEnSection(slot, *commande, utilisateur, requete);
      break;
    case Wiki::ModeVerrou::kEnLot:
      executerEnLot(slot, *commande, utilisateur, requete);
      break;
    case Wiki::ModeVerrou::kParEtapes:
      executerParEtapes(slot, commande, utilisateur, requete);
      break;
  }
}

void Repartiteur::executerEnSection(int slot, const Commande& commande, Utilisateur& utilisateur,
                                    const std::string& requete) {
  const Wiki::Champs champs = protocole::lireChamps(commande, requete);
  // One section for the gates and the handler: a request takes the server lock once.
  bool ecrire = false;
  if (commande.verrou == Wiki::ModeVerrou::kPartage) {
    Section section(wiki_, kEnPartage);
    if (noterHistorique(utilisateur, requete)) ecrireHistorique(utilisateur);
    if (franchirPortes(slot, &commande, utilisateur)) commande.executer(wiki_, slot, champs);
  } else {
    Section section(wiki_, kEnExclusif);
    ecrire = noterHistorique(utilisateur, requete);
    if (franchirPortes(slot, &commande, utilisateur)) commande.executer(wiki_, slot, champs);
  }
  if (ecrire) {
    // Not under the exclusive lock: the file write would hold up every other command.
    Section lecture(wiki_, kEnPartage);
    ecrireHistorique(utilisateur);
  }
}

void Repartiteur::executerParEtapes(int slot, const Commande* commande, Utilisateur& utilisateur,
                                    const std::string& requete) {
  bool admis = false;
  {
    Section section(wiki_, kEnPartage);
    if (noterHistorique(utilisateur, requete)) ecrireHistorique(utilisateur);
    admis = franchirPortes(slot, commande, utilisateur);
  }
  // The handler takes the locks it needs, step by step, with none held here.
  if (admis) commande->executer(wiki_, slot, protocole::lireChamps(*commande, requete));
}

void Repartiteur::executerEnLot(int slot, const Commande& commande, Utilisateur& utilisateur,
                                const std::string& requete) {
  const Wiki::Champs champs = protocole::lireChamps(commande, requete);
  bool ecrire = false;
  bool admis = false;
  // The gates go in a batch as the changes do: they never wait for a batch to end, as a
  // shared section would.
  wiki_.changerEnLot([&]() REQUIRES(wiki_.verrouServeur()) {
    ecrire = noterHistorique(utilisateur, requete);
    admis = franchirPortes(slot, &commande, utilisateur);
  });
  if (ecrire) {
    Section lecture(wiki_, kEnPartage);
    ecrireHistorique(utilisateur);
  }
  if (admis) commande.executer(wiki_, slot, champs);
}
