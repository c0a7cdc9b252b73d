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
#include <unordered_map>
#include <vector>

#include "accounts/hierarchieutilisateur.h"
#include "common/combineur.h"
#include "common/mutex.h"
#include "common/verrouserveur.h"
#include "files/depot.h"
#include "files/tablefichiers.h"
#include "liens/tableliens.h"
#include "network/parametres.h"
#include "network/segmentsockets.h"
#include "network/tcpthreadserveur.h"
#include "protocol/commandes.h"
#include "protocol/protocole.h"
#include "search/indexrecherche.h"
#include "server/annonce.h"
#include "server/constructeurindex.h"
#include "server/distributionmessages.h"
#include "store/journal.h"

class CategorieComposite;
class Suivis;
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

// The wiki server: it owns the user registry and the document registry, the user
// identified on each slot and the server side of the socket segment, and holds its parts:
// the threaded TCP server whose connections each run the connection loop Recevoir, the
// dispatcher of their requests (Repartiteur), the message threads (DistributionMessages),
// the UDP announce (Annonce) and the search index's builder (ConstructeurIndex). The
// handlers of the commands are its methods (server/commandes.h says how one is added).
//
// Concurrency: one server-wide reader/writer lock (verrou_) guards the registries, the
// trees, the lists and the data files. Commands run under it as the command table says:
// shared for reads, exclusive for changes; commands that wait for their client, for a
// node's edit lock or for the message queue take it themselves in steps and never wait
// while holding it. The short changes of the tree commands go in batches, many under one
// exclusive hold (changerEnLot). Replies and notices produced while the lock is held are
// sent once it is released (see Section, server/section.h).
//
// The annotations below are checked by clang (-Wthread-safety): the registries are read
// only with the lock held, each handler declares the lock its command row gives it
// (REQUIRES_SHARED for the shared rows, REQUIRES for the exclusive ones, EXCLUDES for the
// rows in steps or in batches, whose handlers take it only through a Section or
// changerEnLot), and every wait (message threads, batches, node edit locks) excludes it.
class Wiki {
 public:
  static constexpr int kPort = protocole::kPortParDefaut;
  // A request's fields, cut by the dispatcher (Repartiteur) as the command's row says.
  using Champs = protocole::Champs;

  // `demande` gives the first start's answers to the user registry (see
  // HierarchieUtilisateur); the constructor throws ConfigurationAbsente without them.
  explicit Wiki(int port, const DemandeConfiguration& demande = {});
  // The same with the settings already read (their connexions_max sizes the slots).
  Wiki(int port, const DemandeConfiguration& demande, Parametres parametres);
  virtual ~Wiki();
  Wiki(const Wiki&) = delete;
  Wiki& operator=(const Wiki&) = delete;

  static constexpr int kTailleRequete = TCPserveur::kTailleRequete;
  static constexpr int kNombrePlaces = TCPserveur::kNombrePlaces;

  // Opens the listening socket, starts what runs beside the connections (index build,
  // backups, the probes' answer) and runs the accept loop. Returns 1 when the listening
  // socket could not be set up; otherwise returns only after arreter().
  int Exec();
  // The connection loop of a slot, on its connection thread.
  void Recevoir(int slot) EXCLUDES(verrou_);
  // Sends at once, or, inside a Section, once the server lock is released.
  void Envoyer(int slot, std::string_view texte);

  // The TCP server's side (network/tcpthreadserveur.h), which Wiki holds.
  int getSocket(int slot) const { return serveur_.getSocket(slot); }
  const std::string& getAdresseClient(int slot) const { return serveur_.getAdresseClient(slot); }
  int getPortClient(int slot) const { return serveur_.getPortClient(slot); }
  int getPort() const { return serveur_.getPort(); }
  int nombrePlaces() const { return serveur_.nombrePlaces(); }
  // Stops the accept loop; waits until every slot is free; ends the open connections and
  // waits for their threads (for tests and orderly shutdown).
  void arreter() { serveur_.arreter(); }
  void attendreToutesPlacesLibres() { serveur_.attendreToutesPlacesLibres(); }
  void terminerConnexions() { serveur_.terminerConnexions(); }

  // The registries, read and changed under the server lock only.
  HierarchieDoc* getHierarchieDoc() REQUIRES_SHARED(verrou_);
  HierarchieUtilisateur* getHierarchieUtilisateur() REQUIRES_SHARED(verrou_);

  // The slow part of identification and registration, done before them with no server
  // lock held (accounts/motdepasse.h): the checks of the password against the stored
  // fields of the name, and a hashed field for the password (the new account's, or the
  // upgrade of an old field it matched).
  struct MotDePassePrepare {
    VerificationsFaites faites;
    std::optional<std::string> champ;
  };
  MotDePassePrepare preparerMotDePasse(int code, const Champs& champs) EXCLUDES(verrou_);

  // Identification and registration (codes 00 and 01), with what preparerMotDePasse gave.
  Utilisateur* identification(int slot, const Champs& champs, const MotDePassePrepare& prepare)
      REQUIRES(verrou_);
  Utilisateur* inscription(int slot, const Champs& champs, const MotDePassePrepare& prepare)
      REQUIRES(verrou_);

  // Listings and groups.
  void who(int slot) REQUIRES_SHARED(verrou_);
  void lsGroupe(int slot) REQUIRES_SHARED(verrou_);
  void lsMonGroupe(int slot) REQUIRES_SHARED(verrou_);
  void mkGrp(int slot, const Champs& champs) REQUIRES(verrou_);
  void rmGrp(int slot, const Champs& champs) REQUIRES(verrou_);
  void mdGrp(int slot, const Champs& champs) REQUIRES(verrou_);
  void rjGrp(int slot, const Champs& champs) REQUIRES(verrou_);
  void accepterUtilisateurDansSonGroupe(int slot, const Champs& champs) REQUIRES(verrou_);
  void quitGrp(int slot) REQUIRES(verrou_);
  void uQuitGrp(int slot, const Champs& champs) REQUIRES(verrou_);
  void bannirUtilisateur(int slot, const Champs& champs) REQUIRES(verrou_);
  void debanUtiEnAttenteBannis(int slot, const Champs& champs) REQUIRES(verrou_);

  // Documents.
  void ls(int slot, const Champs& champs) REQUIRES_SHARED(verrou_);
  void mkCat(int slot, const Champs& champs) EXCLUDES(verrou_);
  void mdCatD(int slot, const Champs& champs) EXCLUDES(verrou_);
  void mdCat(int slot, const Champs& champs) EXCLUDES(verrou_);
  void find(int slot, const Champs& champs) REQUIRES_SHARED(verrou_);
  void findR(int slot, const Champs& champs) REQUIRES_SHARED(verrou_);
  // Code 40: the articles below a category whose texts or names hold the words.
  void chercher(int slot, const Champs& champs) EXCLUDES(verrou_);
  // The articles whose text links to an article (code 53).
  void liens(int slot, const Champs& champs) EXCLUDES(verrou_);
  void rmCat(int slot, const Champs& champs) EXCLUDES(verrou_);
  void mkArt(int slot, const Champs& champs) EXCLUDES(verrou_);
  void mdArt(int slot, const Champs& champs) EXCLUDES(verrou_);
  void rmArt(int slot, const Champs& champs) EXCLUDES(verrou_);
  void mdArtD(int slot, const Champs& champs) EXCLUDES(verrou_);
  void lsDroit(int slot, const Champs& champs) REQUIRES_SHARED(verrou_);
  void cat(int slot, const Champs& champs) EXCLUDES(verrou_);
  void bannirArticle(int slot, const Champs& champs) REQUIRES(verrou_);
  void lsTextesEnAttenteBannis(int slot) REQUIRES_SHARED(verrou_);
  void debanTextesEnAttenteBannis(int slot, const Champs& champs) REQUIRES(verrou_);

  // Revision history and recent changes (codes 35 to 39, wikihistorique.cpp).
  void historique(int slot, const Champs& champs) EXCLUDES(verrou_);
  void catRevision(int slot, const Champs& champs) EXCLUDES(verrou_);
  void diff(int slot, const Champs& champs) EXCLUDES(verrou_);
  void restaurer(int slot, const Champs& champs) EXCLUDES(verrou_);
  void modifications(int slot, const Champs& champs) EXCLUDES(verrou_);
  // Files attached to categories (codes 41 to 44, wikifichiers.cpp).
  void joindre(int slot, const Champs& champs) EXCLUDES(verrou_);
  void fichiers(int slot, const Champs& champs) EXCLUDES(verrou_);
  void lireFichier(int slot, const Champs& champs) EXCLUDES(verrou_);
  void rmFichier(int slot, const Champs& champs) EXCLUDES(verrou_);
  // The contents of the attached files (fichiers/ beside wiki.db). Thread safe.
  fichiers::Depot& depot() { return *depot_; }
  // Under the exclusive lock, by a removal: once its batch is committed and flushed (a
  // disk action of the change), the contents that the trash entries dropped by then (past
  // their kept days) left unnamed leave the depot. One dropped by a later batch, committed
  // but not yet flushed, may go with it: its entry is past its days already, beyond any
  // restore, and the next start drops it again if that batch is lost.
  void reclamerFichiersLiberes() REQUIRES(verrou_);
  // The trash (codes 48 and 49, wikicorbeille.cpp): the nodes removed from a category and
  // below, and one brought back; a node moved into another category (51).
  void corbeille(int slot, const Champs& champs) EXCLUDES(verrou_);
  void retablir(int slot, const Champs& champs) EXCLUDES(verrou_);
  void deplacer(int slot, const Champs& champs) EXCLUDES(verrou_);
  // Code 50: the requester's password changes when he gives the present one; the field
  // is derived with no server lock held, the accounts file written and synced before the
  // reply.
  void motDePasse(int slot, const Champs& champs) EXCLUDES(verrou_);
  // The article at `chemin` as its file holds it, for the history's revision 1 of an
  // article older than the history (history::Historique::Origine).
  static std::optional<history::Actuel> origineHistorique(const std::string& chemin);
  // The history kept in wiki.db, set up from the settings.
  history::Historique& getHistorique() { return *historique_; }
  // The operations that a node's rights flags allow.
  enum class Droit { kLecture, kEcriture, kSuppression };
  // True when the user may do the operation on the node.
  bool aLeDroit(Droit operation, const CategorieComposite* noeud,
                const Utilisateur* utilisateur) const REQUIRES_SHARED(verrou_);

  // Follows (codes 45 to 47, wikisuivis.cpp).
  void suivre(int slot, const Champs& champs) EXCLUDES(verrou_);
  void nePlusSuivre(int slot, const Champs& champs) EXCLUDES(verrou_);
  void suivis(int slot, const Champs& champs) EXCLUDES(verrou_);
  // Tells the followers of the node at `chemin` (its path before the change), of the
  // categories above it and, when `dessous`, of the nodes below it, who may read `noeud`
  // now, that `auteur` made `action` (phrases::kActionModifie, phrases::actionJoint(NAME),
  // ...): the connected ones by a notice sent after the reply, the absent ones by a notice
  // kept in wiki.db with the change. Never the author. Every document change calls it
  // through noterChangement; a change that has no record of its own (a file joined to an
  // article) calls it itself, under the exclusive lock, once the change is made.
  void avertirSuivis(const CategorieComposite& noeud, const std::string& chemin,
                     const std::string& auteur, const std::string& action, bool dessous)
      REQUIRES(verrou_);
  // noter for a change to `noeud` (made in memory, the node in the tree or just removed
  // from it): its followers are told (avertirSuivis), then a rename moves the follows
  // along and a removal ends them.
  void noterChangement(store::Changement changement, const CategorieComposite& noeud)
      REQUIRES(verrou_);

  // Messages.
  void envoyerMessageA(int slot, const Champs& champs) REQUIRES_SHARED(verrou_);

  // The UDP announce: broadcast at the start and at each lsDroit, and the probes' answer.
  const Annonce& annonce() const { return annonce_; }

  // Administration.
  virtual void crash() EXCLUDES(verrou_);
  virtual void reboot() EXCLUDES(verrou_);
  void enregistrer(int slot) REQUIRES_SHARED(verrou_);
  // Code 52: a backup archive of the data directory (wikisauvegarde.cpp).
  void sauvegarde(int slot) EXCLUDES(verrou_);
  // Writes an archive of the served state in sauvegardes/ while the server serves (the
  // lock is held shared only for an instant), removes the oldest beyond sauvegardes_max,
  // and returns the reply: "Sauvegarde écrite : sauvegardes/NAME (N octets)." or the
  // failure's sentence. Thread safe: backups run one at a time.
  std::string ecrireSauvegarde() EXCLUDES(verrou_);

  // The node a "/"-separated path names, or null.
  std::shared_ptr<CategorieComposite> extractionChemin(std::string chemin) const
      REQUIRES_SHARED(verrou_);
  // extractionChemin for a command that uses the node only while it holds the server
  // lock: no reference is taken.
  CategorieComposite* noeudSousVerrou(const std::string& chemin) const REQUIRES_SHARED(verrou_);

  // The administrator's name, fixed once the registry is built (read without the lock).
  const std::string& nomAdministrateur() const { return nomAdministrateur_; }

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

  // A reply deferred by a Section or a batch (to a slot), or a notice (to a user's
  // queue); a notice with a slot is a user's message, whose sender then reads `remis` or,
  // when the queue did not take it, `nonRemis`.
  struct Envoi {
    int slot;
    Utilisateur* destinataire;
    std::string texte;
    std::string_view remis = {};
    std::string_view nonRemis = {};
    // A follow notice to `slot`'s follower: handed to the notice sender once the
    // request's reply is out (see executer), never the message queue.
    bool apresReponse = false;
  };

  // Queues a notice for a user on the message queue under his key (FileMessages::deposer),
  // after the lock inside a Section, at once otherwise.
  void notifier(Utilisateur* destinataire, std::string texte);
  // The same once the reply of the request being served is out (and the change durable:
  // a failed commit drops it), with no lock held: the notices of a change to what users
  // follow.
  void notifierApresReponse(Utilisateur* destinataire, std::string texte);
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

 private:
  // The guard of the server lock (server/section.h) takes it and hands what it deferred
  // back to the wiki.
  friend class Section;

  // The end of a connection: the user's history is written and the user leaves the slot.
  void deconnecter(int slot) EXCLUDES(verrou_);
  // The next request of the slot's client, or nothing when the connection closed or the
  // read failed (reported on the console).
  std::optional<std::string> recevoirRequete(int slot);
  // Sends the replies and notices that a Section or a change in a batch deferred.
  void envoyerDifferes(std::vector<Envoi>& envois);
  // With no server lock: commits what `note` left; when that
  // fails, the deferred replies become the failure text and the notices are dropped.
  void validerAvantEnvoi(const AValider& note, std::vector<Envoi>& envois);
  // Hands what the change running on this thread noted to the journal, under the lock.
  void publierEnsemble(store::Journal::Ensemble& ensemble);
  // Opens wiki.db and replays what it holds over the files just read; a database that
  // cannot be read ends the process with its console sentence. Part of the construction,
  // before any other thread.
  void reprendreJournal() NO_THREAD_SAFETY_ANALYSIS;
  // Adds the search index to the journal's observers and prepares it (ConstructeurIndex).
  void preparerRecherche();
  // Opens the directory of the attached files' contents, drops the trash entries past
  // their kept days, and removes what no version, present or in the trash, names any more
  // (the temporary file of an upload cut short, the contents of files removed for good).
  // A directory that cannot be made ends the process.
  void preparerFichiers();
  // Removes a content from the depot when no row names it (nor an upload pins it).
  void reclamerSiOrphelin(const std::string& empreinte) EXCLUDES(verrou_);
  // Hooks the table of links between pages on the journal and, when wiki.db had none,
  // fills it from the tree's texts (wikiliens.cpp). Runs before the server serves.
  void preparerLiens();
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

  // The TCP server whose connection threads run Recevoir: the layer's slots, accept loop
  // and sends, held by the wiki (first built, last gone: the connection threads end
  // before the rest does).
  class Connexions : public TCPThreadServeur {
   public:
    Connexions(Wiki& wiki, int port, int places) : TCPThreadServeur(port, places), wiki_(wiki) {}
    void Recevoir(int slot) override { wiki_.Recevoir(slot); }
    using TCPserveur::libererPlace;
    using TCPserveur::placerConnexion;

   private:
    Wiki& wiki_;
  };
  Connexions serveur_;
  Parametres parametres_;
  std::unique_ptr<history::Historique> historique_;
  // The removed nodes kept in wiki.db, an observer of journal_ (corbeille_jours).
  std::unique_ptr<history::Corbeille> corbeille_;
  // Who follows what: its memory under verrou_, its tables an observer of journal_.
  std::unique_ptr<Suivis> suivis_;
  // The slots each identified user holds (a follow notice goes to each).
  std::unordered_map<const Utilisateur*, std::vector<int>> places_ GUARDED_BY(verrou_);
  // The slot's user becomes `utilisateur` (null: none), in utilisateurs_ and places_.
  void placer(int slot, Utilisateur* utilisateur) REQUIRES(verrou_);
  // The follow notices of the requests served, handed over once each reply is out, and
  // the thread that writes them to the followers' connections with no server lock held:
  // a writer's thread never waits for hundreds of sends. A slot's lock is held while a
  // notice is written to it, so its connection is not freed meanwhile (deconnecter takes
  // it once the slot has lost its user).
  Mutex avisVerrou_;
  CondVar avisSignal_;
  std::vector<Envoi> avisEnAttente_ GUARDED_BY(avisVerrou_);
  bool avisArret_ GUARDED_BY(avisVerrou_) = false;
  std::unique_ptr<Mutex[]> verrousPlaces_;
  std::thread envoyeurAvis_;
  void envoyerAvis() EXCLUDES(avisVerrou_);
  void arreterEnvoyeurAvis() EXCLUDES(avisVerrou_);
  // Hands this thread's follow notices to the sender (after the request's reply).
  void remettreAvisApresReponse() EXCLUDES(avisVerrou_);
  // The held notices of the user just identified on `slot`, read from wiki.db under the
  // lock: sent after his held mail, the first kAvisSuiviMax, then their count.
  void remettreAvisSuivis(Utilisateur& utilisateur) REQUIRES(verrou_);
  // The administrator's name, fixed once the registry is built (read without the lock).
  std::string nomAdministrateur_;
  HierarchieUtilisateur* hierarchieUtilisateur_ GUARDED_BY(verrou_)
      PT_GUARDED_BY(verrou_) = nullptr;
  HierarchieDoc* hierarchieDoc_ GUARDED_BY(verrou_) PT_GUARDED_BY(verrou_) = nullptr;
  std::vector<std::atomic<Utilisateur*>> utilisateurs_;  // one per slot
  // Per slot, written and read by its connection thread only (fermerApresRequete); one
  // byte each, so that two slots never share a word.
  std::vector<unsigned char> aFermer_;
  Annonce annonce_;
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
  // The attached files: their contents, and their table in wiki.db (an observer).
  std::unique_ptr<fichiers::Depot> depot_;
  fichiers::TableFichiers tableFichiers_;
  // The build of the index from the tree beside the live changes.
  ConstructeurIndex constructeurIndex_;

  // The message threads of the slots.
  DistributionMessages distribution_;

  // One backup at a time (ecrireSauvegarde).
  Mutex verrouArchives_;
  struct SauvegardesAutomatiques {
    Mutex verrou;
    CondVar signal;
    bool arret GUARDED_BY(verrou) = false;  // the server ends
    std::thread thread;
  } sauvegardesAutomatiques_;
};
