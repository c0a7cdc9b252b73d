#pragma once

#include <pthread.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "accounts/hierarchieutilisateur.h"
#include "common/combineur.h"
#include "common/mutex.h"
#include "common/verrouserveur.h"
#include "liens/tableliens.h"
#include "network/parametres.h"
#include "network/segmentsockets.h"
#include "network/tcpthreadserveur.h"
#include "protocol/commandes.h"
#include "protocol/protocole.h"
#include "search/indexrecherche.h"
#include "server/repondeurdecouverte.h"
#include "store/journal.h"

class CategorieComposite;
struct Commande;
namespace history {
class Corbeille;
class Historique;
struct Actuel;
}  // namespace history
class HierarchieDoc;
class HierarchieUtilisateur;
class Utilisateur;
namespace search {
class Lecteurs;
}

// The wiki server: a threaded TCP server that owns the user registry and the document
// registry, the user identified on each slot, the UDP announce socket and the server side
// of the socket segment. Each connection runs the connection loop Recevoir.
//
// Concurrency: one server-wide reader/writer lock (verrou_) guards the registries, the
// trees, the lists and the data files. Commands run under it as the command table says:
// shared for reads, exclusive for changes; commands that wait for their client, for a
// node's edit lock or for the message queue take it themselves in steps and never wait
// while holding it. The short changes of the tree commands go in batches, many under one
// exclusive hold (changerEnLot). Replies and notices produced while the lock is held are
// sent once it is released (see Section).
//
// The annotations below are checked by clang (-Wthread-safety): the registries are read
// only with the lock held, each handler declares the lock its command row gives it
// (REQUIRES_SHARED for the shared rows, REQUIRES for the exclusive ones, EXCLUDES for the
// rows in steps or in batches, whose handlers take it only through a Section or
// changerEnLot), and every wait (message threads, batches, node edit locks) excludes it.
class Wiki : public TCPThreadServeur {
 public:
  static constexpr int kPort = protocole::kPortParDefaut;

  // `demande` gives the first start's answers to the user registry (see
  // HierarchieUtilisateur); the constructor throws ConfigurationAbsente without them.
  explicit Wiki(int port, const DemandeConfiguration& demande = {});
  // The same with the settings already read (their connexions_max sizes the slots).
  Wiki(int port, const DemandeConfiguration& demande, Parametres parametres);
  ~Wiki() override;

  int Exec() override;
  void Recevoir(int slot) override EXCLUDES(verrou_);
  void onConnect(int slot) override;
  using TCPThreadServeur::Envoyer;
  // Sends at once, or, inside a Section, once the server lock is released.
  void Envoyer(int slot, std::string_view texte) override;

  // The registries, read and changed under the server lock only.
  virtual HierarchieDoc* getHierarchieDoc() REQUIRES_SHARED(verrou_);
  virtual HierarchieUtilisateur* getHierarchieUtilisateur() REQUIRES_SHARED(verrou_);

  // The slow part of identification and registration, done before them with no server
  // lock held (accounts/motdepasse.h): the checks of the password against the stored
  // fields of the name, and a hashed field for the password (the new account's, or the
  // upgrade of an old field it matched).
  struct MotDePassePrepare {
    VerificationsFaites faites;
    std::optional<std::string> champ;
  };
  MotDePassePrepare preparerMotDePasse(int code, const std::string& requete) EXCLUDES(verrou_);

  // Identification and registration (codes 00 and 01), with what preparerMotDePasse gave.
  virtual Utilisateur* identification(int slot, const char* requete,
                                      const MotDePassePrepare& prepare) REQUIRES(verrou_);
  virtual Utilisateur* inscription(int slot, const char* requete, const MotDePassePrepare& prepare)
      REQUIRES(verrou_);

  // Listings and groups.
  virtual void who(int slot) REQUIRES_SHARED(verrou_);
  virtual void lsGroupe(int slot) REQUIRES_SHARED(verrou_);
  virtual void lsMonGroupe(int slot) REQUIRES_SHARED(verrou_);
  virtual void mkGrp(int slot, const char* requete) REQUIRES(verrou_);
  virtual void rmGrp(int slot, const char* requete) REQUIRES(verrou_);
  virtual void mdGrp(int slot, const char* requete) REQUIRES(verrou_);
  virtual void rjGrp(int slot, const char* requete) REQUIRES(verrou_);
  virtual void accepterUtilisateurDansSonGroupe(int slot, const char* requete) REQUIRES(verrou_);
  virtual void quitGrp(int slot) REQUIRES(verrou_);
  virtual void uQuitGrp(int slot, const char* requete) REQUIRES(verrou_);
  virtual void bannirUtilisateur(int slot, const char* requete) REQUIRES(verrou_);
  virtual void debanUtiEnAttenteBannis(int slot, const char* requete) REQUIRES(verrou_);

  // Documents.
  virtual void ls(int slot, const char* requete) REQUIRES_SHARED(verrou_);
  virtual void mkCat(int slot, const char* requete) EXCLUDES(verrou_);
  virtual void mdCatD(int slot, const char* requete) EXCLUDES(verrou_);
  virtual void mdCat(int slot, const char* requete) EXCLUDES(verrou_);
  virtual void find(int slot, const char* requete) REQUIRES_SHARED(verrou_);
  virtual void findR(int slot, const char* requete) REQUIRES_SHARED(verrou_);
  // Code 40: the articles below a category whose texts or names hold the words.
  virtual void chercher(int slot, const char* requete) EXCLUDES(verrou_);
  // The articles whose text links to an article (code 53).
  virtual void liens(int slot, const char* requete) EXCLUDES(verrou_);
  virtual void rmCat(int slot, const char* requete) EXCLUDES(verrou_);
  virtual void mkArt(int slot, const char* requete) EXCLUDES(verrou_);
  virtual void mdArt(int slot, const char* requete) EXCLUDES(verrou_);
  virtual void rmArt(int slot, const char* requete) EXCLUDES(verrou_);
  virtual void mdArtD(int slot, const char* requete) EXCLUDES(verrou_);
  virtual void lsDroit(int slot, const char* requete) REQUIRES_SHARED(verrou_);
  virtual void cat(int slot, const char* requete) EXCLUDES(verrou_);
  virtual void bannirArticle(int slot, const char* requete) REQUIRES(verrou_);
  virtual void lsTextesEnAttenteBannis(int slot) REQUIRES_SHARED(verrou_);
  virtual void debanTextesEnAttenteBannis(int slot, const char* requete) REQUIRES(verrou_);

  // Revision history and recent changes (codes 35 to 39, wikihistorique.cpp).
  virtual void historique(int slot, const char* requete) EXCLUDES(verrou_);
  virtual void catRevision(int slot, const char* requete) EXCLUDES(verrou_);
  virtual void diff(int slot, const char* requete) EXCLUDES(verrou_);
  virtual void restaurer(int slot, const char* requete) EXCLUDES(verrou_);
  virtual void modifications(int slot, const char* requete) EXCLUDES(verrou_);
  // The trash (codes 48 and 49, wikicorbeille.cpp): the nodes removed from a category and
  // below, and one brought back; a node moved into another category (51).
  virtual void corbeille(int slot, const char* requete) EXCLUDES(verrou_);
  virtual void retablir(int slot, const char* requete) EXCLUDES(verrou_);
  virtual void deplacer(int slot, const char* requete) EXCLUDES(verrou_);
  // Code 50: the requester's password changes when he gives the present one; the field
  // is derived with no server lock held, the accounts file written and synced before the
  // reply.
  virtual void motDePasse(int slot, const char* requete) EXCLUDES(verrou_);
  // The article at `chemin` as its file holds it, for the history's revision 1 of an
  // article older than the history (history::Historique::Origine).
  static std::optional<history::Actuel> origineHistorique(const std::string& chemin);
  // The history kept in wiki.db, set up from the settings.
  history::Historique& getHistorique() { return *historique_; }
  // The operations that a node's rights flags allow.
  enum class Droit { kLecture, kEcriture, kSuppression };
  // True when the user may do the operation on the node.
  virtual bool aLeDroit(Droit operation, const CategorieComposite* noeud,
                        const Utilisateur* utilisateur) const REQUIRES_SHARED(verrou_);

  // Messages.
  virtual void envoyerMessageA(int slot, const char* requete) REQUIRES_SHARED(verrou_);
  static void* startThreadMessages(void* demarrage);
  virtual void verifierMessage(int slot) EXCLUDES(verrou_);

  // Announce and administration.
  virtual void envoieUdp(const char* texte);
  virtual int ouvreSocketUDP();
  virtual void crash() EXCLUDES(verrou_);
  virtual void reboot() EXCLUDES(verrou_);
  virtual void enregistrer(int slot) REQUIRES_SHARED(verrou_);
  // Code 52: a backup archive of the data directory (wikisauvegarde.cpp).
  virtual void sauvegarde(int slot) EXCLUDES(verrou_);
  // Writes an archive of the served state in sauvegardes/ while the server serves (the
  // lock is held shared only for an instant), removes the oldest beyond sauvegardes_max,
  // and returns the reply: "Sauvegarde écrite : sauvegardes/NAME (N octets)." or the
  // failure's sentence. Thread safe: backups run one at a time.
  std::string ecrireSauvegarde() EXCLUDES(verrou_);

  // Cuts `texte` into `nombre` fields at `separateur` from position `debut`; -1 for
  // `nombre` means one field per separator in the whole text.
  virtual std::vector<std::string> extractionDonnees(int debut, int nombre, char separateur,
                                                     const char* texte) const;
  // The node a "/"-separated path names, or null.
  virtual std::shared_ptr<CategorieComposite> extractionChemin(std::string chemin) const
      REQUIRES_SHARED(verrou_);
  // extractionChemin for a command that uses the node only while it holds the server
  // lock: no reference is taken.
  CategorieComposite* noeudSousVerrou(const std::string& chemin) const REQUIRES_SHARED(verrou_);

  // The fields of a request, read from the position and in the count that the command
  // table gives for its code.
  std::vector<std::string> lireChamps(const char* requete) const;

  // The user identified on a slot, or null.
  Utilisateur* getUtilisateur(int slot) const { return utilisateurs_[slot].load(); }

  // Ends the slot's connection once the request being handled has replied: an exchange
  // cut short by the inactivity delay leaves late bytes of the client behind, and none of
  // them may be read as a request. Called by the slot's own connection thread.
  void fermerApresRequete(int slot) { aFermer_[slot] = 1; }

  // Places an already connected socket in a free slot and starts its connection thread,
  // as the accept loop does (for in-process tests). Returns the slot or -1.
  int brancher(int fd, const std::string& adresse, int port);

  const Parametres& getParametres() const { return parametres_; }

  // wiki.db (see store/README.md): observers are added to it at construction, readers
  // take read connections from it.
  store::Journal& journal() { return *journal_; }
  // Records a confirmed change, under the server lock, once it is made in memory: it is
  // committed with the other changes of its batch after the lock is released and before
  // the replies of the Section or changerEnLot it was made in (a failed commit replaces
  // those replies by textes::kEchecEcriture). A document change gets its date here when
  // it has none.
  void noter(store::Contenu contenu);
  // A data file the change wrote at once (`utilisateurs`, `groupes`, …): synced, with
  // its directory, by the same commit, before the replies.
  void synchroniserAvantReponse(std::string chemin);
  // Rewrites `utilisateurs` at once and records that it holds every membership so far (a
  // replay then leaves the earlier membership records alone). False when it could not.
  bool ecrireUtilisateurs() REQUIRES(verrou_);
  // Records that the user went back to the root group (quitGrp, uQuitGrp), which no file
  // holds until the next rewrite of `utilisateurs`.
  void noterRetourALaRacine(const Utilisateur& utilisateur) REQUIRES(verrou_);
  // What a change left for the commit: the number of its last record (0: none), the
  // batch of its last file or disk action (0: none), and whether anything waits.
  struct AValider {
    std::uint64_t sequence = 0;
    std::uint64_t lot = 0;  // the last batch a file to sync or a disk action went to
    bool enAttente = false;
  };
  // The server lock, named in the annotations of code outside this class.
  VerrouServeur& verrouServeur() const LOCK_RETURNED(verrou_) { return verrou_; }

  // How a command runs under the server lock: in one shared or exclusive section; in
  // steps that take the locks they need; or in steps whose changes go in batches
  // (changerEnLot), its history entry and gates too. Each command's is in its row of
  // the protocol's table.
  using ModeVerrou = protocole::ModeVerrou;

  // Tell the analysis that this thread holds the server lock (shared at least, or
  // exclusively), where it cannot see it: in a handler called through the command table,
  // in a change run by a batch. Checked at run time: a thread that holds no Section or
  // batch of that mode ends the process.
  void verrouTenu() const ASSERT_SHARED_CAPABILITY(verrou_);
  void verrouTenuEnExclusif() const ASSERT_CAPABILITY(verrou_);

  // The two ways a Section holds the lock.
  struct EnPartage {};
  struct EnExclusif {};
  static constexpr EnPartage kEnPartage{};
  static constexpr EnExclusif kEnExclusif{};

  // Holds the server lock for its scope and defers every reply (Envoyer) and notice
  // (notifier) made meanwhile until the lock is released. Never nested on one thread, nor
  // opened inside a change of a batch: a second one ends the process (it would wait for
  // ever on the lock the thread holds).
  class SCOPED_CAPABILITY Section {
   public:
    // A deferred reply (to a slot) or notice (to a user).
    // A reply to `slot`, or a notice to `destinataire`'s queue; a notice with a slot is
    // a user's message, whose sender then reads `remis` or, when the queue did not take it,
    // `nonRemis`.
    struct Envoi {
      int slot;
      Utilisateur* destinataire;
      std::string texte;
      std::string_view remis = {};
      std::string_view nonRemis = {};
    };

    Section(Wiki& wiki, EnPartage) ACQUIRE_SHARED(wiki.verrou_);
    Section(Wiki& wiki, EnExclusif) ACQUIRE(wiki.verrou_);
    ~Section() RELEASE();
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;

   private:
    Section(Wiki& wiki, ModeVerrou mode);

    Wiki& wiki_;
    ModeVerrou mode_;
    std::vector<Envoi>* precedents_;
    AValider notesPrecedentes_;
    std::vector<Envoi> envois_;
    // The records and disk actions noted in the section, handed to the journal together
    // before the lock is released.
    store::Journal::Ensemble ensemble_;
    store::Journal::Ensemble* ensemblePrecedent_;
  };

  // Queues a notice for a user on the message queue under his key (FileMessages::deposer),
  // after the lock inside a Section, at once otherwise.
  void notifier(Utilisateur* destinataire, std::string texte);
  // Queues a user's message as notifier does, then answers `slot` with `remis` once the
  // queue took it, or with `nonRemis` when it did not (full past its wait).
  void remettre(int slot, Utilisateur* destinataire, std::string texte, std::string_view remis,
                std::string_view nonRemis);

  // Runs `changement()` under the exclusive lock in one batch with the changes that other
  // connections bring at the same moment (see Combineur), maybe on another thread; its
  // replies and notices go out from this thread once it has run, as after a Section. It
  // must not wait (for a client, an edit lock, a full message queue). It is written
  // `[&]() REQUIRES(wiki.verrouServeur()) { ... }`: the batch holds the lock for it.
  template <class F>
  void changerEnLot(F&& changement) EXCLUDES(verrou_) {
    changerEnLot(
        [](void* f) NO_THREAD_SAFETY_ANALYSIS { (*static_cast<std::remove_reference_t<F>*>(f))(); },
        &changement);
  }
  void changerEnLot(Combineur::Appel appel, void* contexte) EXCLUDES(verrou_);
  // False when the last Section or batch of this thread noted a change that could not be
  // committed (its deferred replies became the failure text): a reply built under the
  // lock and sent after it is then the failure text too.
  static bool dernierChangementConfirme();

 protected:
  // Message threads of the slots (one at most per slot): started after a successful
  // identification or registration; stopped (and waited for) before the slot's user
  // changes or the slot is freed, so no message is written to a connection that no longer
  // holds its recipient. Never called with the server lock held.
  void demarrerThreadMessages(int slot) EXCLUDES(verrou_);
  void arreterThreadMessages(int slot) EXCLUDES(verrou_);

 private:
  // The wait of arreterThreadMessages. A message thread never takes the server lock, so
  // the reboot, which keeps the lock for good, stops them with it held.
  void attendreFinThreadMessages(int slot);
  // The end of a connection: the user's history is written and the user leaves the slot.
  void deconnecter(int slot) EXCLUDES(verrou_);
  // The next request of the slot's client, or nothing when the connection closed or the
  // read failed (reported on the console).
  std::optional<std::string> recevoirRequete(int slot);
  // Sends the replies and notices that a Section or a change in a batch deferred.
  void envoyerDifferes(std::vector<Section::Envoi>& envois);
  // With no server lock: commits what `note` left; when that
  // fails, the deferred replies become the failure text and the notices are dropped.
  void validerAvantEnvoi(const AValider& note, std::vector<Section::Envoi>& envois);
  // Hands what the change running on this thread noted to the journal, under the lock.
  void publierEnsemble(store::Journal::Ensemble& ensemble);
  // Opens wiki.db and replays what it holds over the files just read; a database that
  // cannot be read ends the process with its console sentence. Part of the construction,
  // before any other thread.
  void reprendreJournal() NO_THREAD_SAFETY_ANALYSIS;
  // Adds the search index to the journal's observers and reads its state row. An index
  // missing, of another version or damaged is made anew, empty, and its build from the
  // tree begins (console lines): its first chunk now, the rest in the background once the
  // server is up (demarrerConstructionIndex). A complete index is checked against the
  // tree in the background. A failure is reported and the server runs on.
  void preparerRecherche();
  // Hooks the table of links between pages on the journal and, when wiki.db had none,
  // fills it from the tree's texts (wikiliens.cpp). Runs before the server serves.
  void preparerLiens();
  // After the banner: the thread that checks the index and builds the rest of it.
  void demarrerConstructionIndex();
  void arreterConstructionIndex();
  // The thread's work: the check, then the chunks until the index is complete.
  void construireIndex();
  // One step of the build: under the shared lock and the journal's committing role (see
  // Journal::Exclusivite), the next chunk of articles read from the tree, then written
  // with no server lock held. kOccupe: another thread commits, try again later;
  // kAttente: changes noted were not committed yet (now they are), try again at once.
  enum class PasIndex { kFait, kOccupe, kAttente, kFini };
  PasIndex lotIndex() EXCLUDES(verrou_);
  // The check of an index complete at start: its counts against the tree's articles. A
  // damaged one is made anew and kFait is returned (its build follows); kFini: intact.
  PasIndex verifierIndex() EXCLUDES(verrou_);
  // The build's list of paths: the tree's articles now.
  void releverChemins() REQUIRES_SHARED(verrou_);
  // The build begins (console line; the observer follows the renames), on the index made
  // anew and empty when `recommencer`. With the committing role, or before any thread.
  void commencerConstruction(sqlite3* db, bool recommencer);
  // One request of an identified user: its history entry, the banned and administrator
  // gates, then the handler under the lock its row names, in the same section.
  void executer(int slot, int code, Utilisateur& utilisateur, const std::string& requete)
      EXCLUDES(verrou_);
  // The rows of each mode: the history and the gates in one section (or one batch) with
  // the handler when the row names a lock, before it otherwise.
  void executerEnSection(int slot, const Commande& commande, Utilisateur& utilisateur,
                         const std::string& requete) EXCLUDES(verrou_);
  void executerParEtapes(int slot, const Commande* commande, Utilisateur& utilisateur,
                         const std::string& requete) EXCLUDES(verrou_);
  void executerEnLot(int slot, const Commande& commande, Utilisateur& utilisateur,
                     const std::string& requete) EXCLUDES(verrou_);
  // Adds the request to the user's history: true when its unwritten part is due for the
  // user's file (every 4,096 requests; the file is written by ecrireHistorique).
  bool noterHistorique(Utilisateur& utilisateur, const std::string& requete)
      REQUIRES_SHARED(verrou_);
  void ecrireHistorique(Utilisateur& utilisateur) REQUIRES_SHARED(verrou_);
  // The banned and administrator gates: true when the command (null: no handler) may run;
  // otherwise the refusal, if any, is sent.
  bool franchirPortes(int slot, const Commande* commande, const Utilisateur& utilisateur)
      REQUIRES_SHARED(verrou_);
  // Codes 00 and 01: no gate, no history; the message thread follows the slot's user.
  void identifierOuInscrire(int slot, int code, const std::string& requete) EXCLUDES(verrou_);
  // Releases what the server owns (UDP socket, segment, registries); the destructor and
  // the reboot use it.
  void liberer() REQUIRES(verrou_);
  // The whole save, in order: document tree, banned-texts list, groups, users, histories.
  void sauvegarderTout() REQUIRES_SHARED(verrou_);
  // Held by a save while it writes the files and by a backup while it links them (taken
  // under the server lock, before the journal's committing role).
  static Mutex& verrouEnregistrement();
  // The automatic backups' thread (sauvegarde_heures), started after the banner.
  void demarrerSauvegardesAutomatiques();
  void arreterSauvegardesAutomatiques();
  // The staging directory a backup cut short left.
  static void supprimerInstantaneRestant();

  Parametres parametres_;
  std::unique_ptr<history::Historique> historique_;
  // The removed nodes kept in wiki.db, an observer of journal_ (corbeille_jours).
  std::unique_ptr<history::Corbeille> corbeille_;
  // The administrator's name, fixed once the registry is built (read without the lock).
  std::string nomAdministrateur_;
  HierarchieUtilisateur* hierarchieUtilisateur_ GUARDED_BY(verrou_)
      PT_GUARDED_BY(verrou_) = nullptr;
  HierarchieDoc* hierarchieDoc_ GUARDED_BY(verrou_) PT_GUARDED_BY(verrou_) = nullptr;
  std::vector<std::atomic<Utilisateur*>> utilisateurs_;  // one per slot
  // Per slot, written and read by its connection thread only (fermerApresRequete); one
  // byte each, so that two slots never share a word.
  std::vector<unsigned char> aFermer_;
  int socketUdp_ = -1;
  RepondeurDecouverte repondeurDecouverte_;
  SegmentSockets segment_;
  mutable VerrouServeur verrou_;
  // Batches of short changes under verrou_ (changerEnLot).
  Combineur combineur_;
  // The confirmed changes not yet saved (wiki.db in the data directory).
  std::unique_ptr<store::Journal> journal_;
  // The full-text index, an observer of journal_ (wiki.db), and the searches on the
  // journal's reading connections (code 40). Thread safe.
  search::IndexRecherche indexRecherche_;
  liens::TableLiens tableLiens_;
  std::unique_ptr<search::Lecteurs> lecteursRecherche_;
  // The build of the index from the tree beside the live changes. Its fields are the
  // builder's (the constructor, then its thread) but for the two flags.
  struct ConstructionIndex {
    bool verifier = false;             // complete at start: to be checked against the tree
    std::vector<std::string> chemins;  // the articles' paths when the build began
    std::size_t suivant = 0;           // the next of them to read
    long ecrits = 0;                   // articles whose rows the build wrote
    std::int64_t debutMs = 0;          // when the build began (steady clock)
    std::atomic<bool> enCours{false};  // searches say the index is being built
    std::atomic<bool> arret{false};    // the server ends: the thread stops
    std::thread thread;
  } constructionIndex_;

  // Per-slot message thread state (see wikimessages.cpp). `verrou` serialises starting
  // and stopping the slot's thread (its connection thread and a reboot may both stop it).
  struct ThreadMessages {
    Mutex verrou;
    std::atomic<bool> actif{false};
    std::atomic<bool> arret{false};
    std::atomic<bool> termine{false};
    pthread_t thread GUARDED_BY(verrou){};
  };
  std::vector<ThreadMessages> threadsMessages_;  // one per slot

  // One backup at a time (ecrireSauvegarde).
  Mutex verrouArchives_;
  struct SauvegardesAutomatiques {
    Mutex verrou;
    CondVar signal;
    bool arret GUARDED_BY(verrou) = false;  // the server ends
    std::thread thread;
  } sauvegardesAutomatiques_;
};
