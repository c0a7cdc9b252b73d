#include "server/wiki.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "accounts/groupe.h"
#include "accounts/hierarchieutilisateur.h"
#include "accounts/utilisateur.h"
#include "common/console.h"
#include "common/fichieratomique.h"
#include "documents/categorie.h"
#include "documents/cimetiere.h"
#include "documents/hierarchiedoc.h"
#include "search/lecteurs.h"
#include "server/commandes.h"
#include "server/indexarbre.h"
#include "server/textes.h"

namespace {

// Replies and notices produced on this thread inside a Section wait here until the
// server lock is released.
thread_local std::vector<Wiki::Section::Envoi>* tlsEnvois = nullptr;

// Unwritten history entries of a user from which they are appended to the user's file.
constexpr std::size_t kEntreesHistoriqueEnMemoire = 4096;

}  // namespace

// --- Section -----------------------------------------------------------------------

Wiki::Section::Section(Wiki& wiki, ModeVerrou mode)
    : wiki_(wiki), mode_(mode), precedents_(tlsEnvois) {
  if (mode_ == ModeVerrou::kExclusif) {
    wiki_.verrou_.lockExclusif();
  } else {
    wiki_.verrou_.lockPartage();
  }
  tlsEnvois = &envois_;
}

Wiki::Section::~Section() NO_THREAD_SAFETY_ANALYSIS {
  if (mode_ == ModeVerrou::kExclusif) {
    // Nodes whose last reference went are freed while no other command reads the tree.
    cimetiere::viderCimetiere();
    wiki_.verrou_.unlockExclusif();
  } else {
    wiki_.verrou_.unlockPartage();
  }
  tlsEnvois = precedents_;
  wiki_.envoyerDifferes(envois_);
}

void Wiki::envoyerDifferes(std::vector<Section::Envoi>& envois) {
  for (auto& envoi : envois) {
    if (envoi.destinataire != nullptr) {
      envoi.destinataire->envoyerMessage(std::move(envoi.texte));
    } else {
      TCPThreadServeur::Envoyer(envoi.slot, std::string_view(envoi.texte));
    }
  }
}

void Wiki::changerEnLot(Combineur::Appel appel, void* contexte) {
  std::vector<Section::Envoi> envois;
  // On whichever thread runs it, the change's replies and notices go to `envois`.
  auto changement = [&] {
    struct Deviation {
      std::vector<Section::Envoi>* precedents;
      ~Deviation() { tlsEnvois = precedents; }
    } deviation{tlsEnvois};
    tlsEnvois = &envois;
    appel(contexte);
  };
  combineur_.executer(changement);
  envoyerDifferes(envois);
}

void Wiki::Envoyer(int slot, std::string_view texte) {
  if (tlsEnvois != nullptr) {
    tlsEnvois->push_back({slot, nullptr, std::string(texte)});
    return;
  }
  TCPThreadServeur::Envoyer(slot, texte);
}

void Wiki::notifier(Utilisateur* destinataire, std::string texte) {
  if (destinataire == nullptr) return;
  if (tlsEnvois != nullptr) {
    tlsEnvois->push_back({-1, destinataire, std::move(texte)});
    return;
  }
  destinataire->envoyerMessage(std::move(texte));
}

// --- Construction ------------------------------------------------------------------

Wiki::Wiki(int port) : TCPThreadServeur(port), combineur_(verrou_, &cimetiere::viderCimetiere) {
  for (auto& u : utilisateurs_) u.store(nullptr);
  parametres_ = Parametres::charger();
  // Temporary files that an interrupted rewrite left beside the data files.
  supprimerTemporaires(".", false);
  hierarchieUtilisateur_ = new HierarchieUtilisateur();
  nomAdministrateur_ = hierarchieUtilisateur_->getAdmin()->getNom();
  hierarchieDoc_ = new HierarchieDoc();
  hierarchieDoc_->lierDocProprios(hierarchieUtilisateur_);
  hierarchieDoc_->getCategorieRoot()->setAppartientA(hierarchieUtilisateur_->getAdmin());
  indexarbre::preparerFichier(indexarbre::kFichierBase, *this);
  lecteursRecherche_ = std::make_unique<search::Lecteurs>(indexarbre::kFichierBase);
  socketUdp_ = ouvreSocketUDP();
  if (segment_.attacher("error de shmat dans le wiki")) {
    segment_.enregistrer(SegmentSockets::kEntreeUdp, socketUdp_);
  }
}

void Wiki::liberer() {
  if (socketUdp_ >= 0) ::close(socketUdp_);
  socketUdp_ = -1;
  if (segment_.estAttache()) segment_.detacherEtSupprimer();
  delete hierarchieUtilisateur_;
  hierarchieUtilisateur_ = nullptr;
  delete hierarchieDoc_;
  hierarchieDoc_ = nullptr;
}

Wiki::~Wiki() {
  // Connection threads use the registries: they end before the registries go.
  terminerConnexions();
  liberer();
}

HierarchieDoc* Wiki::getHierarchieDoc() { return hierarchieDoc_; }

HierarchieUtilisateur* Wiki::getHierarchieUtilisateur() { return hierarchieUtilisateur_; }

int Wiki::Exec() {
  if (InitialisationSocket() != 0) return 1;
  console::ligne(std::string(textes::kBanniere) + std::to_string(getPort()));
  segment_.enregistrer(SegmentSockets::kEntreeEcoute, getSocketEcoute());
  AttenteConnexion();
  return 0;
}

void Wiki::onConnect(int slot) { TCPThreadServeur::onConnect(slot); }

int Wiki::brancher(int fd, const std::string& adresse, int port) {
  return placerConnexion(fd, adresse, port);
}

// --- Announce ----------------------------------------------------------------------

int Wiki::ouvreSocketUDP() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (fd < 0) {
    console::erreurSysteme("Erreur lors de la création de la socket UDP\n");
    return -1;
  }
  const int oui = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &oui, sizeof oui);
  return fd;
}

void Wiki::envoieUdp(const char* texte) {
  sockaddr_in destination{};
  destination.sin_family = AF_INET;
  destination.sin_port = htons(static_cast<uint16_t>(getPort()));
  ::inet_pton(AF_INET, parametres_.adresseDiffusion.c_str(), &destination.sin_addr);
  if (::sendto(socketUdp_, texte, std::strlen(texte), 0, reinterpret_cast<sockaddr*>(&destination),
               sizeof destination) < 0) {
    console::erreurSysteme("sendTo udp");
  }
}

// --- Fields and paths --------------------------------------------------------------

std::vector<std::string> Wiki::extractionDonnees(int debut, int nombre, char separateur,
                                                 const char* texte) const {
  const std::size_t longueur = std::strlen(texte);
  if (nombre == -1) {
    nombre = 0;
    for (std::size_t i = 0; i < longueur; ++i) nombre += texte[i] == separateur ? 1 : 0;
  }
  std::vector<std::string> champs;
  champs.reserve(static_cast<std::size_t>(nombre > 0 ? nombre : 0));
  std::size_t p = debut > 0 ? static_cast<std::size_t>(debut) : 0;
  for (int i = 0; i < nombre; ++i) {
    const std::size_t fin = p < longueur ? p : longueur;
    std::size_t q = fin;
    while (q < longueur && texte[q] != separateur) ++q;
    champs.emplace_back(texte + fin, q - fin);
    p = q + 1;
  }
  return champs;
}

std::shared_ptr<CategorieComposite> Wiki::extractionChemin(std::string chemin) const {
  return hierarchieDoc_->find(std::move(chemin));
}

CategorieComposite* Wiki::noeudSousVerrou(const std::string& chemin) const {
  return hierarchieDoc_->trouverSansReference(chemin);
}

std::vector<std::string> Wiki::lireChamps(const char* requete) const {
  const Commande* commande = trouverCommande(codeDeRequete(requete));
  if (commande == nullptr || commande->champsDepuis < 0) return {};
  return extractionDonnees(commande->champsDepuis, commande->champsLus, '#', requete);
}

// --- Connection loop ---------------------------------------------------------------

void Wiki::identifierOuInscrire(int slot, int code, const std::string& requete) {
  // The slot's message thread must not take a message for the user the slot is about
  // to lose; a new one follows the user the slot holds afterwards.
  arreterThreadMessages(slot);
  {
    Section section(*this, ModeVerrou::kExclusif);
    if (code == kCodeIdentification) {
      utilisateurs_[slot].store(identification(slot, requete.c_str()));
    } else {
      inscription(slot, requete.c_str());
    }
  }
  if (getUtilisateur(slot) != nullptr) demarrerThreadMessages(slot);
}

void Wiki::deconnecter(int slot) {
  if (Utilisateur* u = getUtilisateur(slot)) {
    Section section(*this, ModeVerrou::kExclusif);
    hierarchieUtilisateur_->enregistrerHistoriqueUtilisateur(u);
    u->setConnecte(false);
  }
  utilisateurs_[slot].store(nullptr);
  arreterThreadMessages(slot);
  libererPlace(slot);
}

void Wiki::Recevoir(int slot) {
  for (;;) {
    char tampon[kTailleRequete + 1];
    std::memset(tampon, 0, sizeof tampon);
    tampon[0] = '0';
    if (::recv(getSocket(slot), tampon, kTailleRequete, 0) < 0)
      console::erreurSysteme("recv error");
    // A read that fills the whole buffer without a zero byte is a 1024-character request.
    std::string requete(tampon, ::strnlen(tampon, kTailleRequete));
    if (requete == "0") requete = "86";

    const int code = codeDeRequete(requete.c_str());
    if (code == kCodeIdentification || code == kCodeInscription) {
      identifierOuInscrire(slot, code, requete);
      continue;
    }
    Utilisateur* utilisateur = getUtilisateur(slot);
    if (utilisateur == nullptr) {
      Envoyer(slot, textes::kPasIdentifie);
    } else {
      executer(slot, code, *utilisateur, requete);
    }
    if (code == kCodeDeconnexion) {
      deconnecter(slot);
      return;
    }
  }
}

void Wiki::executer(int slot, int code, Utilisateur& utilisateur, const std::string& requete) {
  const Commande* commande = trouverCommande(code);
  if (commande != nullptr && commande->executer == nullptr) commande = nullptr;
  const ModeVerrou verrou = commande == nullptr ? ModeVerrou::kParEtapes : commande->verrou;
  const bool parEtapes = verrou == ModeVerrou::kParEtapes || verrou == ModeVerrou::kEnLot;
  bool ecrireHistorique = false;
  bool admis = false;
  // The history entry and the gates, under the lock: a reboot frees the records while
  // this thread may still run. A command that runs under one lock runs in the same
  // section, so that a request takes the server lock once.
  const auto portes = [&](bool exclusif) {
    // A long session's history goes to its file now and then, not only when the user
    // leaves or the administrator saves: the memory holds only the unwritten part. A
    // write that fails is tried again 4,096 requests later, not at every request.
    ecrireHistorique = utilisateur.ajoutHistorique(requete) % kEntreesHistoriqueEnMemoire == 0;
    if (ecrireHistorique && !exclusif) {
      hierarchieUtilisateur_->enregistrerHistoriqueUtilisateur(&utilisateur);
      ecrireHistorique = false;
    }
    const bool banni =
        utilisateur.getGroupe() != nullptr &&
        utilisateur.getGroupe()->getNom() == hierarchieUtilisateur_->getGroupeBannis()->getNom();
    if (banni) {
      Envoyer(slot, textes::kBanni);
    } else if (commande != nullptr && commande->administrateur != Commande::Administrateur::kNon &&
               utilisateur.getNom() != nomAdministrateur_) {
      if (commande->administrateur == Commande::Administrateur::kRefusNotice) {
        Envoyer(slot, std::string("99#") + std::string(textes::kSeulAdministrateur));
      } else {
        Envoyer(slot, textes::kSeulAdministrateur);
      }
    } else {
      admis = commande != nullptr;
      if (admis && !parEtapes) commande->executer(*this, slot, requete.c_str());
    }
  };
  if (verrou == ModeVerrou::kEnLot) {
    // Its changes go in batches: so do its gates, which then never wait for a batch to
    // end as a shared section would.
    changerEnLot([&] { portes(true); });
  } else {
    const ModeVerrou mode = parEtapes ? ModeVerrou::kPartage : verrou;
    Section section(*this, mode);
    portes(mode == ModeVerrou::kExclusif);
  }
  if (ecrireHistorique) {
    // Not under the exclusive lock: the file write would hold up every other command.
    VerrouPartage lecture(verrou_);
    hierarchieUtilisateur_->enregistrerHistoriqueUtilisateur(&utilisateur);
  }
  // The others take the locks they need, step by step, with none held here.
  if (admis && parEtapes) commande->executer(*this, slot, requete.c_str());
}
