#include "server/wiki.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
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
#include "server/repartiteur.h"
#include "server/section.h"
#include "server/suivis.h"
#include "server/textes.h"
#include "store/reprise.h"

namespace {

// Replies and notices produced on this thread inside a Section wait here until the
// server lock is released.
thread_local std::vector<Wiki::Envoi>* tlsEnvois = nullptr;
// What the Section or the change in a batch running on this thread left for the commit.
thread_local Wiki::AValider tlsNote;
// The records and disk actions of that Section or change, until it ends.
thread_local store::Journal::Ensemble* tlsEnsemble = nullptr;
// The follow notices of the request this thread serves, once its changes are durable:
// queued after its reply.
thread_local std::vector<Wiki::Envoi> tlsApresReponse;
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

}  // namespace

// --- Section -----------------------------------------------------------------------

Section::Section(Wiki& wiki, EnPartage) : Section(wiki, Wiki::ModeVerrou::kPartage) {}

Section::Section(Wiki& wiki, EnExclusif) : Section(wiki, Wiki::ModeVerrou::kExclusif) {}

Section::Section(Wiki& wiki, Wiki::ModeVerrou mode) NO_THREAD_SAFETY_ANALYSIS
    : wiki_(wiki),
      mode_(mode),
      precedents_(tlsEnvois),
      notesPrecedentes_(tlsNote),
      ensemblePrecedent_(tlsEnsemble) {
  if (tlsVerrou != VerrouTenu::kAucun) regleDeVerrouEnfreinte("section imbriquée");
  if (mode_ == Wiki::ModeVerrou::kExclusif) {
    wiki_.verrou_.lockExclusif();
  } else {
    wiki_.verrou_.lockPartage();
  }
  tlsVerrou = mode_ == Wiki::ModeVerrou::kExclusif ? VerrouTenu::kExclusif : VerrouTenu::kPartage;
  tlsEnvois = &envois_;
  tlsNote = {};
  tlsEnsemble = &ensemble_;
}

Section::~Section() NO_THREAD_SAFETY_ANALYSIS {
  wiki_.publierEnsemble(ensemble_);
  tlsEnsemble = ensemblePrecedent_;
  if (mode_ == Wiki::ModeVerrou::kExclusif) {
    // Nodes whose last reference went are freed while no other command reads the tree.
    cimetiere::viderCimetiere();
    wiki_.verrou_.unlockExclusif();
  } else {
    wiki_.verrou_.unlockPartage();
  }
  tlsVerrou = VerrouTenu::kAucun;
  tlsEnvois = precedents_;
  const Wiki::AValider note = tlsNote;
  tlsNote = notesPrecedentes_;
  wiki_.validerAvantEnvoi(note, envois_);
  wiki_.envoyerDifferes(envois_);
}

bool Wiki::dernierChangementConfirme() { return tlsConfirme; }

void Wiki::validerAvantEnvoi(const AValider& note, std::vector<Envoi>& envois) {
  tlsConfirme = true;
  if (!note.enAttente || !journal_) return;
  try {
    journal_->valider(note.sequence, note.lot);
  } catch (const store::ErreurJournal&) {
    tlsConfirme = false;
    std::vector<Envoi> echecs;
    // The requester's replies become the failure; notices, follow notices among them, go.
    for (auto& envoi : envois) {
      if (!envoi.apresReponse && (envoi.destinataire == nullptr || envoi.slot >= 0)) {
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

void Wiki::envoyerDifferes(std::vector<Envoi>& envois) {
  for (auto& envoi : envois) {
    if (envoi.apresReponse) {
      tlsApresReponse.push_back(std::move(envoi));
    } else if (envoi.destinataire != nullptr) {
      const bool remis = FileMessages::envoyer(envoi.destinataire->getCleMessage(), envoi.texte);
      if (!remis) console::ligne(kErreurEnvoiFileMessages);
      if (envoi.slot >= 0) {
        serveur_.Envoyer(envoi.slot, remis ? envoi.remis : envoi.nonRemis);
      }
    } else {
      serveur_.Envoyer(envoi.slot, std::string_view(envoi.texte));
    }
  }
}

void Wiki::changerEnLot(Combineur::Appel appel, void* contexte) {
  std::vector<Envoi> envois;
  AValider note;
  // On whichever thread runs it, the change's replies and notices go to `envois`, and
  // what it left for the commit to `note`. The thread running the batch holds the lock
  // exclusively for it.
  store::Journal::Ensemble ensemble;
  auto changement = [&] {
    struct Deviation {
      Wiki& wiki;
      std::vector<Envoi>* precedents;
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
  serveur_.Envoyer(slot, texte);
}

void Wiki::notifier(Utilisateur* destinataire, std::string texte) {
  if (destinataire == nullptr) return;
  if (tlsEnvois != nullptr) {
    tlsEnvois->push_back({-1, destinataire, std::move(texte)});
    return;
  }
  FileMessages::deposer(destinataire->getCleMessage(), texte);
}

void Wiki::notifierApresReponse(Utilisateur* destinataire, std::string texte) {
  verrouTenu();
  const auto places = places_.find(destinataire);
  if (places == places_.end()) return;
  for (int slot : places->second) {
    if (tlsEnvois != nullptr) tlsEnvois->push_back({slot, destinataire, texte, {}, {}, true});
  }
}

void Wiki::placer(int slot, Utilisateur* utilisateur) {
  if (Utilisateur* ancien = utilisateurs_[slot].load(); ancien != nullptr) {
    auto& places = places_[ancien];
    places.erase(std::remove(places.begin(), places.end(), slot), places.end());
    if (places.empty()) places_.erase(ancien);
  }
  utilisateurs_[slot].store(utilisateur);
  if (utilisateur != nullptr) places_[utilisateur].push_back(slot);
}

void Wiki::remettreAvisApresReponse() {
  if (tlsApresReponse.empty()) return;
  {
    const MutexLock garde(avisVerrou_);
    if (avisEnAttente_.empty()) {
      avisEnAttente_.swap(tlsApresReponse);
    } else {
      for (auto& envoi : tlsApresReponse) avisEnAttente_.push_back(std::move(envoi));
    }
  }
  tlsApresReponse.clear();
  avisSignal_.signal();
}

void Wiki::envoyerAvis() {
  std::vector<Envoi> lot;
  for (;;) {
    {
      MutexLock garde(avisVerrou_);
      while (avisEnAttente_.empty() && !avisArret_) avisSignal_.wait(avisVerrou_);
      if (avisEnAttente_.empty()) return;
      lot.swap(avisEnAttente_);
    }
    for (const auto& envoi : lot) {
      const MutexLock place(verrousPlaces_[envoi.slot]);
      // The slot may have lost its follower since: then the notice is his no more.
      if (getUtilisateur(envoi.slot) == envoi.destinataire) {
        serveur_.Envoyer(envoi.slot, std::string_view(envoi.texte));
      }
    }
    lot.clear();
  }
}

void Wiki::arreterEnvoyeurAvis() {
  {
    const MutexLock garde(avisVerrou_);
    avisArret_ = true;
  }
  avisSignal_.signalAll();
  if (envoyeurAvis_.joinable()) envoyeurAvis_.join();
}

void Wiki::remettre(int slot, Utilisateur* destinataire, std::string texte, std::string_view remis,
                    std::string_view nonRemis) {
  std::vector<Envoi> seul;
  std::vector<Envoi>& envois = tlsEnvois != nullptr ? *tlsEnvois : seul;
  envois.push_back({slot, destinataire, std::move(texte), remis, nonRemis});
  if (tlsEnvois == nullptr) envoyerDifferes(seul);
}

// --- Construction ------------------------------------------------------------------

Wiki::Wiki(int port, const DemandeConfiguration& demande)
    : Wiki(port, demande, Parametres::charger()) {}

Wiki::Wiki(int port, const DemandeConfiguration& demande, Parametres parametres)
    : serveur_(*this, port, parametres.connexionsMax),
      parametres_(std::move(parametres)),
      utilisateurs_(static_cast<std::size_t>(nombrePlaces())),
      aFermer_(static_cast<std::size_t>(nombrePlaces())),
      annonce_(port, parametres_.adresseDiffusion, textes::kAnnonce),
      combineur_(verrou_, &cimetiere::viderCimetiere),
      constructeurIndex_(*this, indexRecherche_),
      distribution_(serveur_, utilisateurs_) {
  for (auto& u : utilisateurs_) u.store(nullptr);
  serveur_.setTraceEnvois(parametres_.traceEnvois);
  historique_ = std::make_unique<history::Historique>(
      history::Reglages{parametres_.revisionsMax, parametres_.modificationsJours},
      &Wiki::origineHistorique);
  corbeille_ = std::make_unique<history::Corbeille>(parametres_.corbeilleJours);
  suivis_ = std::make_unique<Suivis>(parametres_.modificationsJours);
  verrousPlaces_ = std::make_unique<Mutex[]>(static_cast<std::size_t>(nombrePlaces()));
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
  preparerFichiers();
  preparerRecherche();
  preparerLiens();
  envoyeurAvis_ = std::thread([this] { envoyerAvis(); });
  if (segment_.attacher("error de shmat dans le wiki", nombrePlaces())) {
    segment_.enregistrer(segment_.entreeUdp(), annonce_.socketDiffusion());
  }
}

// Runs in the constructor, before any other thread can reach the registries.
void Wiki::reprendreJournal() NO_THREAD_SAFETY_ANALYSIS {
  try {
    journal_ = std::make_unique<store::Journal>(kFichierJournal);
    observateurs::brancherHistorique(*journal_, *historique_);
    // The trash is not an index: restores read it, so it is always kept. It comes before
    // the files' table, which is its annex: a removed category's files are set aside with
    // its entry before their rows leave the present ones.
    corbeille_->ajouterAnnexe(tableFichiers_);
    journal_->ajouterObservateur(*corbeille_);
    journal_->ajouterObservateur(tableFichiers_);
    observateurs::brancherSuivis(*journal_, *suivis_);
    suivis_->charger(journal_->ecriture());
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
  annonce_.fermer();
  if (segment_.estAttache()) segment_.detacherEtSupprimer();
  delete hierarchieUtilisateur_;
  hierarchieUtilisateur_ = nullptr;
  delete hierarchieDoc_;
  hierarchieDoc_ = nullptr;
  journal_.reset();
}

Wiki::~Wiki() {
  arreterSauvegardesAutomatiques();
  constructeurIndex_.arreter();
  arreterEnvoyeurAvis();
  // Connection threads use the registries: they end before the registries go.
  terminerConnexions();
  VerrouExclusif garde(verrou_);
  liberer();
}

HierarchieDoc* Wiki::getHierarchieDoc() { return hierarchieDoc_; }

HierarchieUtilisateur* Wiki::getHierarchieUtilisateur() { return hierarchieUtilisateur_; }

int Wiki::Exec() {
  if (serveur_.InitialisationSocket() != 0) return 1;
  console::ligne(std::string(textes::kBanniere) + std::to_string(getPort()));
  segment_.enregistrer(segment_.entreeEcoute(), serveur_.getSocketEcoute());
  constructeurIndex_.demarrer();
  demarrerSauvegardesAutomatiques();
  annonce_.repondreAuxSondes();
  serveur_.AttenteConnexion();
  return 0;
}

int Wiki::brancher(int fd, const std::string& adresse, int port) {
  return serveur_.placerConnexion(fd, adresse, port);
}

// --- Paths --------------------------------------------------------------

std::shared_ptr<CategorieComposite> Wiki::extractionChemin(std::string chemin) const {
  return hierarchieDoc_->find(std::move(chemin));
}

CategorieComposite* Wiki::noeudSousVerrou(const std::string& chemin) const {
  return hierarchieDoc_->trouverSansReference(chemin);
}

// --- Connection loop ---------------------------------------------------------------

void Wiki::identifierOuInscrire(int slot, int code, const std::string& requete) {
  // The slot's message thread must not take a message for the user the slot is about
  // to lose; a new one follows the user the slot holds afterwards.
  distribution_.arreter(slot);
  const Champs champs = protocole::lireChamps(*trouverCommande(code), requete);
  const MotDePassePrepare prepare = preparerMotDePasse(code, champs);
  {
    Section section(*this, kEnExclusif);
    if (code == kCodeIdentification) {
      placer(slot, identification(slot, champs, prepare));
    } else {
      inscription(slot, champs, prepare);
    }
  }
  if (getUtilisateur(slot) != nullptr) distribution_.demarrer(slot);
}

void Wiki::deconnecter(int slot) {
  {
    Section section(*this, kEnExclusif);
    if (Utilisateur* u = getUtilisateur(slot)) {
      hierarchieUtilisateur_->enregistrerHistoriqueUtilisateur(u);
      u->setConnecte(false);
    }
    placer(slot, nullptr);
  }
  // A follow notice being written to the slot ends before the slot is freed.
  { const MutexLock place(verrousPlaces_[slot]); }
  distribution_.arreter(slot);
  serveur_.libererPlace(slot);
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
  Repartiteur repartiteur(*this);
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
      repartiteur.executer(slot, code, *utilisateur, requete);
      // The follow notices of what the request changed go once its reply is out.
      remettreAvisApresReponse();
    }
    const bool couper = std::exchange(aFermer_[slot], 0) != 0;
    if (couper) finirEnvois(getSocket(slot));
    if (code == kCodeDeconnexion || couper) {
      deconnecter(slot);
      return;
    }
  }
}
