#include "server/wiki.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "accounts/groupe.h"
#include "accounts/hierarchieutilisateur.h"
#include "accounts/utilisateur.h"
#include "common/console.h"
#include "common/fichieratomique.h"
#include "documents/actionsdisque.h"
#include "documents/categorie.h"
#include "documents/cimetiere.h"
#include "documents/hierarchiedoc.h"
#include "history/corbeille.h"
#include "history/historique.h"
#include "network/filemessages.h"
#include "search/lecteurs.h"
#include "server/commandes.h"
#include "server/observateurs.h"
#include "server/textes.h"
#include "store/reprise.h"

namespace {

// Replies and notices produced on this thread inside a Section wait here until the
// server lock is released.
thread_local std::vector<Wiki::Section::Envoi>* tlsEnvois = nullptr;
// What the Section or the change in a batch running on this thread left for the commit.
thread_local Wiki::AValider tlsNote;
// The records and disk actions of that Section or change, until it ends.
thread_local store::Journal::Ensemble* tlsEnsemble = nullptr;
// Whether what the last Section or batch of this thread noted was committed.
thread_local bool tlsConfirme = true;

void recevoirActionDisque(actionsdisque::Action&& action, void* journal) {
  if (tlsEnsemble != nullptr) {
    tlsEnsemble->actions.push_back(std::move(action));
  } else {
    tlsNote.lot = static_cast<store::Journal*>(journal)->noterAction(std::move(action));
  }
  tlsNote.enAttente = true;
}

// The database of confirmed changes, in the data directory.
constexpr const char* kFichierJournal = "wiki.db";

// How this thread holds the server lock: not at all, through a shared Section, or
// exclusively through a Section or a batch running its change.
enum class VerrouTenu { kAucun, kPartage, kExclusif };
thread_local VerrouTenu tlsVerrou = VerrouTenu::kAucun;

// A broken lock rule is a fault of the code: the process ends at once, as a wait for
// ever on the lock would end it slowly.
[[noreturn]] void regleDeVerrouEnfreinte(const char* regle) {
  std::fprintf(stderr, "règle du verrou du serveur enfreinte : %s\n", regle);
  std::fflush(stderr);
  std::abort();
}

// Unwritten history entries of a user from which they are appended to the user's file.
constexpr std::size_t kEntreesHistoriqueEnMemoire = 4096;

}  // namespace

// --- Section -----------------------------------------------------------------------

Wiki::Section::Section(Wiki& wiki, EnPartage) : Section(wiki, ModeVerrou::kPartage) {}

Wiki::Section::Section(Wiki& wiki, EnExclusif) : Section(wiki, ModeVerrou::kExclusif) {}

Wiki::Section::Section(Wiki& wiki, ModeVerrou mode) NO_THREAD_SAFETY_ANALYSIS
    : wiki_(wiki),
      mode_(mode),
      precedents_(tlsEnvois),
      notesPrecedentes_(tlsNote),
      ensemblePrecedent_(tlsEnsemble) {
  if (tlsVerrou != VerrouTenu::kAucun) regleDeVerrouEnfreinte("section imbriquée");
  if (mode_ == ModeVerrou::kExclusif) {
    wiki_.verrou_.lockExclusif();
  } else {
    wiki_.verrou_.lockPartage();
  }
  tlsVerrou = mode_ == ModeVerrou::kExclusif ? VerrouTenu::kExclusif : VerrouTenu::kPartage;
  tlsEnvois = &envois_;
  tlsNote = {};
  tlsEnsemble = &ensemble_;
}

Wiki::Section::~Section() NO_THREAD_SAFETY_ANALYSIS {
  wiki_.publierEnsemble(ensemble_);
  tlsEnsemble = ensemblePrecedent_;
  if (mode_ == ModeVerrou::kExclusif) {
    // Nodes whose last reference went are freed while no other command reads the tree.
    cimetiere::viderCimetiere();
    wiki_.verrou_.unlockExclusif();
  } else {
    wiki_.verrou_.unlockPartage();
  }
  tlsVerrou = VerrouTenu::kAucun;
  tlsEnvois = precedents_;
  const AValider note = tlsNote;
  tlsNote = notesPrecedentes_;
  wiki_.validerAvantEnvoi(note, envois_);
  wiki_.envoyerDifferes(envois_);
}

bool Wiki::dernierChangementConfirme() { return tlsConfirme; }

void Wiki::validerAvantEnvoi(const AValider& note, std::vector<Section::Envoi>& envois) {
  tlsConfirme = true;
  if (!note.enAttente || !journal_) return;
  try {
    journal_->valider(note.sequence, note.lot);
  } catch (const store::ErreurJournal&) {
    tlsConfirme = false;
    std::vector<Section::Envoi> echecs;
    for (auto& envoi : envois) {
      if (envoi.destinataire == nullptr || envoi.slot >= 0) {
        echecs.push_back({envoi.slot, nullptr, std::string(textes::kEchecEcriture)});
      }
    }
    envois = std::move(echecs);
  }
}

void Wiki::publierEnsemble(store::Journal::Ensemble& ensemble) {
  if (ensemble.vide() || !journal_) return;
  const store::Journal::Place place = journal_->noterEnsemble(std::move(ensemble));
  ensemble = {};
  if (place.sequence != 0) tlsNote.sequence = place.sequence;
  tlsNote.lot = place.lot;
  tlsNote.enAttente = true;
}

void Wiki::noter(store::Contenu contenu) {
  if (auto* changement = std::get_if<store::Changement>(&contenu);
      changement != nullptr && changement->date == 0) {
    changement->date = static_cast<std::int64_t>(::time(nullptr));
  }
  if (tlsEnsemble != nullptr) {
    tlsEnsemble->contenus.push_back(std::move(contenu));
  } else {
    tlsNote.sequence = journal_->noter(std::move(contenu));
  }
  tlsNote.enAttente = true;
}

bool Wiki::ecrireUtilisateurs() {
  if (!hierarchieUtilisateur_->enregistrerUtilisateursEnDur()) return false;
  noter(store::ChangementCompte{store::SorteCompte::kComptesEcrits, "", "", "", 0});
  return true;
}

void Wiki::noterRetourALaRacine(const Utilisateur& utilisateur) {
  noter(store::ChangementCompte{store::SorteCompte::kMembre, utilisateur.getNom(),
                                hierarchieUtilisateur_->getGroupeRoot()->getNom(), "", 0});
}

void Wiki::synchroniserAvantReponse(std::string chemin) {
  tlsNote.lot = journal_->noterSynchronisation(std::move(chemin));
  tlsNote.enAttente = true;
}

void Wiki::envoyerDifferes(std::vector<Section::Envoi>& envois) {
  for (auto& envoi : envois) {
    if (envoi.destinataire != nullptr) {
      const bool remis = FileMessages::envoyer(envoi.destinataire->getCleMessage(), envoi.texte);
      if (!remis) console::ligne(kErreurEnvoiFileMessages);
      if (envoi.slot >= 0) {
        TCPThreadServeur::Envoyer(envoi.slot, remis ? envoi.remis : envoi.nonRemis);
      }
    } else {
      TCPThreadServeur::Envoyer(envoi.slot, std::string_view(envoi.texte));
    }
  }
}

void Wiki::changerEnLot(Combineur::Appel appel, void* contexte) {
  std::vector<Section::Envoi> envois;
  AValider note;
  // On whichever thread runs it, the change's replies and notices go to `envois`, and
  // what it left for the commit to `note`. The thread running the batch holds the lock
  // exclusively for it.
  store::Journal::Ensemble ensemble;
  auto changement = [&] {
    struct Deviation {
      Wiki& wiki;
      std::vector<Section::Envoi>* precedents;
      VerrouTenu verrou;
      AValider notePrecedente;
      store::Journal::Ensemble* ensemblePrecedent;
      AValider& note;
      store::Journal::Ensemble& ensemble;
      // Under the batch's lock still: the change's records go to the journal together.
      ~Deviation() {
        wiki.publierEnsemble(ensemble);
        tlsEnvois = precedents;
        tlsVerrou = verrou;
        tlsEnsemble = ensemblePrecedent;
        note = tlsNote;
        tlsNote = notePrecedente;
      }
    } deviation{*this, tlsEnvois, tlsVerrou, tlsNote, tlsEnsemble, note, ensemble};
    tlsEnvois = &envois;
    tlsVerrou = VerrouTenu::kExclusif;
    tlsNote = {};
    tlsEnsemble = &ensemble;
    appel(contexte);
  };
  if (tlsVerrou != VerrouTenu::kAucun) regleDeVerrouEnfreinte("lot sous le verrou");
  combineur_.executer(changement);
  validerAvantEnvoi(note, envois);
  envoyerDifferes(envois);
}

void Wiki::verrouTenu() const {
  if (tlsVerrou == VerrouTenu::kAucun) {
    regleDeVerrouEnfreinte("verrou partagé attendu");
  }
}

void Wiki::verrouTenuEnExclusif() const {
  if (tlsVerrou != VerrouTenu::kExclusif) regleDeVerrouEnfreinte("verrou exclusif attendu");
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
  FileMessages::deposer(destinataire->getCleMessage(), texte);
}

void Wiki::remettre(int slot, Utilisateur* destinataire, std::string texte, std::string_view remis,
                    std::string_view nonRemis) {
  std::vector<Section::Envoi> seul;
  std::vector<Section::Envoi>& envois = tlsEnvois != nullptr ? *tlsEnvois : seul;
  envois.push_back({slot, destinataire, std::move(texte), remis, nonRemis});
  if (tlsEnvois == nullptr) envoyerDifferes(seul);
}

// --- Construction ------------------------------------------------------------------

Wiki::Wiki(int port, const DemandeConfiguration& demande)
    : Wiki(port, demande, Parametres::charger()) {}

Wiki::Wiki(int port, const DemandeConfiguration& demande, Parametres parametres)
    : TCPThreadServeur(port, parametres.connexionsMax),
      parametres_(std::move(parametres)),
      utilisateurs_(static_cast<std::size_t>(nombrePlaces())),
      aFermer_(static_cast<std::size_t>(nombrePlaces())),
      combineur_(verrou_, &cimetiere::viderCimetiere),
      threadsMessages_(static_cast<std::size_t>(nombrePlaces())) {
  for (auto& u : utilisateurs_) u.store(nullptr);
  setTraceEnvois(parametres_.traceEnvois);
  historique_ = std::make_unique<history::Historique>(
      history::Reglages{parametres_.revisionsMax, parametres_.modificationsJours},
      &Wiki::origineHistorique);
  corbeille_ = std::make_unique<history::Corbeille>(parametres_.corbeilleJours);
  // Temporary files that an interrupted rewrite left beside the data files.
  supprimerTemporaires(".", false);
  supprimerInstantaneRestant();
  hierarchieUtilisateur_ = new HierarchieUtilisateur(demande);
  nomAdministrateur_ = hierarchieUtilisateur_->getAdmin()->getNom();
  hierarchieDoc_ = new HierarchieDoc();
  struc_droits droitsDefaut;
  lireDroits(parametres_.droitsDefaut, &droitsDefaut);
  hierarchieDoc_->setDroitsDefaut(droitsDefaut);
  hierarchieDoc_->lierDocProprios(hierarchieUtilisateur_);
  hierarchieDoc_->getCategorieRoot()->setAppartientA(hierarchieUtilisateur_->getAdmin());
  reprendreJournal();
  preparerRecherche();
  preparerLiens();
  socketUdp_ = ouvreSocketUDP();
  if (segment_.attacher("error de shmat dans le wiki", nombrePlaces())) {
    segment_.enregistrer(segment_.entreeUdp(), socketUdp_);
  }
}

// Runs in the constructor, before any other thread can reach the registries.
void Wiki::reprendreJournal() NO_THREAD_SAFETY_ANALYSIS {
  try {
    journal_ = std::make_unique<store::Journal>(kFichierJournal);
    observateurs::brancherHistorique(*journal_, *historique_);
    // The trash is not an index: restores read it, so it is always kept.
    journal_->ajouterObservateur(*corbeille_);
    const int appliques =
        store::reprendre(journal_->lireReprise(), *hierarchieDoc_, *hierarchieUtilisateur_);
    if (appliques > 0) {
      console::ligne(std::string(textes::kReprise) + std::to_string(appliques) +
                     std::string(textes::kRepriseFin));
    }
  } catch (const store::ErreurJournal& e) {
    console::ligne(e.what());
    console::vider();
    std::fflush(nullptr);
    ::_exit(1);
  }
  // From now on the disk side of removals and moves follows their record's commit, and
  // every change of the banned-texts list is recorded before its file is rewritten.
  actionsdisque::installer(&recevoirActionDisque, journal_.get());
  hierarchieDoc_->suivreBannis(
      [this](const std::vector<std::string>& liste) { noter(store::ListeBannis{liste}); });
}

void Wiki::liberer() {
  actionsdisque::installer(nullptr, nullptr);
  if (socketUdp_ >= 0) ::close(socketUdp_);
  socketUdp_ = -1;
  if (segment_.estAttache()) segment_.detacherEtSupprimer();
  delete hierarchieUtilisateur_;
  hierarchieUtilisateur_ = nullptr;
  delete hierarchieDoc_;
  hierarchieDoc_ = nullptr;
  journal_.reset();
}

Wiki::~Wiki() {
  arreterSauvegardesAutomatiques();
  arreterConstructionIndex();
  // Connection threads use the registries: they end before the registries go.
  terminerConnexions();
  VerrouExclusif garde(verrou_);
  liberer();
}

HierarchieDoc* Wiki::getHierarchieDoc() { return hierarchieDoc_; }

HierarchieUtilisateur* Wiki::getHierarchieUtilisateur() { return hierarchieUtilisateur_; }

int Wiki::Exec() {
  if (InitialisationSocket() != 0) return 1;
  console::ligne(std::string(textes::kBanniere) + std::to_string(getPort()));
  segment_.enregistrer(segment_.entreeEcoute(), getSocketEcoute());
  demarrerConstructionIndex();
  demarrerSauvegardesAutomatiques();
  repondeurDecouverte_.demarrer(getPort(), textes::kAnnonce);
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
  const MotDePassePrepare prepare = preparerMotDePasse(code, requete);
  {
    Section section(*this, kEnExclusif);
    if (code == kCodeIdentification) {
      utilisateurs_[slot].store(identification(slot, requete.c_str(), prepare));
    } else {
      inscription(slot, requete.c_str(), prepare);
    }
  }
  if (getUtilisateur(slot) != nullptr) demarrerThreadMessages(slot);
}

void Wiki::deconnecter(int slot) {
  if (Utilisateur* u = getUtilisateur(slot)) {
    Section section(*this, kEnExclusif);
    hierarchieUtilisateur_->enregistrerHistoriqueUtilisateur(u);
    u->setConnecte(false);
  }
  utilisateurs_[slot].store(nullptr);
  arreterThreadMessages(slot);
  libererPlace(slot);
}

std::optional<std::string> Wiki::recevoirRequete(int slot) {
  char tampon[kTailleRequete + 1];
  std::memset(tampon, 0, sizeof tampon);
  const ssize_t lus = ::recv(getSocket(slot), tampon, kTailleRequete, 0);
  if (lus < 0) console::erreurSysteme("recv error");
  if (lus <= 0) return std::nullopt;
  // A read that fills the whole buffer without a zero byte is a 1024-character request.
  std::string requete(tampon, ::strnlen(tampon, kTailleRequete));
  // A lone "0" has always ended the connection, as a closed one does.
  if (requete == "0") return std::nullopt;
  return requete;
}

namespace {

// Before a connection that the server ends: the replies already sent leave ahead of its
// end of stream (unread bytes at the close would make it a reset), and the client's late
// bytes are dropped.
void finirEnvois(int fd) {
  ::shutdown(fd, SHUT_WR);
  char tampon[4096];
  while (::recv(fd, tampon, sizeof tampon, MSG_DONTWAIT) > 0) {
  }
}

}  // namespace

void Wiki::Recevoir(int slot) {
  for (;;) {
    const std::optional<std::string> recue = recevoirRequete(slot);
    // A connection that ends runs as the client's own disconnection: its history entry,
    // its gates, then the end of the slot.
    const std::string requete = recue.value_or(std::to_string(kCodeDeconnexion));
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
    const bool couper = std::exchange(aFermer_[slot], 0) != 0;
    if (couper) finirEnvois(getSocket(slot));
    if (code == kCodeDeconnexion || couper) {
      deconnecter(slot);
      return;
    }
  }
}

// --- One request -------------------------------------------------------------------

bool Wiki::noterHistorique(Utilisateur& utilisateur, const std::string& requete) {
  // A long session's history goes to its file now and then, not only when the user
  // leaves or the administrator saves: the memory holds only the unwritten part. A write
  // that fails is tried again 4,096 requests later, not at every request.
  return utilisateur.ajoutHistorique(requete) % kEntreesHistoriqueEnMemoire == 0;
}

void Wiki::ecrireHistorique(Utilisateur& utilisateur) {
  hierarchieUtilisateur_->enregistrerHistoriqueUtilisateur(&utilisateur);
}

bool Wiki::franchirPortes(int slot, const Commande* commande, const Utilisateur& utilisateur) {
  const bool banni =
      utilisateur.getGroupe() != nullptr &&
      utilisateur.getGroupe()->getNom() == hierarchieUtilisateur_->getGroupeBannis()->getNom();
  if (banni) {
    Envoyer(slot, textes::kBanni);
    return false;
  }
  if (commande != nullptr && commande->porte != Commande::Administrateur::kNon &&
      utilisateur.getNom() != nomAdministrateur_) {
    if (commande->porte == Commande::Administrateur::kRefusNotice) {
      Envoyer(slot, std::string("99#") + std::string(textes::kSeulAdministrateur));
    } else {
      Envoyer(slot, textes::kSeulAdministrateur);
    }
    return false;
  }
  return commande != nullptr;
}

void Wiki::executer(int slot, int code, Utilisateur& utilisateur, const std::string& requete) {
  // The history entry and the gates run under the lock: a reboot frees the records while
  // this thread may still run.
  const Commande* commande = trouverCommande(code);
  if (commande != nullptr && commande->executer == nullptr) commande = nullptr;
  switch (commande == nullptr ? ModeVerrou::kParEtapes : commande->verrou) {
    case ModeVerrou::kPartage:
    case ModeVerrou::kExclusif:
      executerEnSection(slot, *commande, utilisateur, requete);
      break;
    case ModeVerrou::kEnLot:
      executerEnLot(slot, *commande, utilisateur, requete);
      break;
    case ModeVerrou::kParEtapes:
      executerParEtapes(slot, commande, utilisateur, requete);
      break;
  }
}

void Wiki::executerEnSection(int slot, const Commande& commande, Utilisateur& utilisateur,
                             const std::string& requete) {
  // One section for the gates and the handler: a request takes the server lock once.
  bool ecrire = false;
  if (commande.verrou == ModeVerrou::kPartage) {
    Section section(*this, kEnPartage);
    if (noterHistorique(utilisateur, requete)) ecrireHistorique(utilisateur);
    if (franchirPortes(slot, &commande, utilisateur))
      commande.executer(*this, slot, requete.c_str());
  } else {
    Section section(*this, kEnExclusif);
    ecrire = noterHistorique(utilisateur, requete);
    if (franchirPortes(slot, &commande, utilisateur))
      commande.executer(*this, slot, requete.c_str());
  }
  if (ecrire) {
    // Not under the exclusive lock: the file write would hold up every other command.
    Section lecture(*this, kEnPartage);
    ecrireHistorique(utilisateur);
  }
}

void Wiki::executerParEtapes(int slot, const Commande* commande, Utilisateur& utilisateur,
                             const std::string& requete) {
  bool admis = false;
  {
    Section section(*this, kEnPartage);
    if (noterHistorique(utilisateur, requete)) ecrireHistorique(utilisateur);
    admis = franchirPortes(slot, commande, utilisateur);
  }
  // The handler takes the locks it needs, step by step, with none held here.
  if (admis) commande->executer(*this, slot, requete.c_str());
}

void Wiki::executerEnLot(int slot, const Commande& commande, Utilisateur& utilisateur,
                         const std::string& requete) {
  bool ecrire = false;
  bool admis = false;
  // The gates go in a batch as the changes do: they never wait for a batch to end, as a
  // shared section would.
  changerEnLot([&]() REQUIRES(verrou_) {
    ecrire = noterHistorique(utilisateur, requete);
    admis = franchirPortes(slot, &commande, utilisateur);
  });
  if (ecrire) {
    Section lecture(*this, kEnPartage);
    ecrireHistorique(utilisateur);
  }
  if (admis) commande.executer(*this, slot, requete.c_str());
}
