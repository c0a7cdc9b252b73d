#pragma once

#include <pthread.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/combineur.h"
#include "common/verrouserveur.h"
#include "network/parametres.h"
#include "network/segmentsockets.h"
#include "network/tcpthreadserveur.h"

class CategorieComposite;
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
class Wiki : public TCPThreadServeur {
 public:
  static constexpr int kPort = 12241;

  explicit Wiki(int port);
  ~Wiki() override;

  int Exec() override;
  void Recevoir(int slot) override;
  void onConnect(int slot) override;
  using TCPThreadServeur::Envoyer;
  // Sends at once, or, inside a Section, once the server lock is released.
  void Envoyer(int slot, std::string_view texte) override;

  virtual HierarchieDoc* getHierarchieDoc();
  virtual HierarchieUtilisateur* getHierarchieUtilisateur();

  // Identification and registration (codes 00 and 01).
  virtual Utilisateur* identification(int slot, const char* requete);
  virtual Utilisateur* inscription(int slot, const char* requete);

  // Listings and groups.
  virtual void who(int slot);
  virtual void lsGroupe(int slot);
  virtual void lsMonGroupe(int slot);
  virtual void mkGrp(int slot, const char* requete);
  virtual void rmGrp(int slot, const char* requete);
  virtual void mdGrp(int slot, const char* requete);
  virtual void rjGrp(int slot, const char* requete);
  virtual void accepterUtilisateurDansSonGroupe(int slot, const char* requete);
  virtual void quitGrp(int slot);
  virtual void uQuitGrp(int slot, const char* requete);
  virtual void bannirUtilisateur(int slot, const char* requete);
  virtual void debanUtiEnAttenteBannis(int slot, const char* requete);

  // Documents.
  virtual void ls(int slot, const char* requete);
  virtual void mkCat(int slot, const char* requete);
  virtual void mdCatD(int slot, const char* requete);
  virtual void mdCat(int slot, const char* requete);
  virtual void find(int slot, const char* requete);
  virtual void findR(int slot, const char* requete);
  // Code 40: the articles below a category whose texts or names hold the words.
  virtual void chercher(int slot, const char* requete);
  virtual void rmCat(int slot, const char* requete);
  virtual void mkArt(int slot, const char* requete);
  virtual void mdArt(int slot, const char* requete);
  virtual void rmArt(int slot, const char* requete);
  virtual void mdArtD(int slot, const char* requete);
  virtual void lsDroit(int slot, const char* requete);
  virtual void cat(int slot, const char* requete);
  virtual void bannirArticle(int slot, const char* requete);
  virtual void lsTextesEnAttenteBannis(int slot);
  virtual void debanTextesEnAttenteBannis(int slot, const char* requete);
  // True when the user may do the operation ("lecture", "ecriture", "suppression") on
  // the node. Requires the server lock (shared at least).
  virtual bool aLeDroit(std::string operation, const CategorieComposite* noeud,
                        const Utilisateur* utilisateur) const;

  // Messages.
  virtual void envoyerMessageA(int slot, const char* requete);
  static void* startThreadMessages(void* demarrage);
  virtual void verifierMessage(int slot);

  // Announce and administration.
  virtual void envoieUdp(const char* texte);
  virtual int ouvreSocketUDP();
  virtual void crash();
  virtual void reboot();
  virtual void enregistrer(int slot);

  // Cuts `texte` into `nombre` fields at `separateur` from position `debut`; -1 for
  // `nombre` means one field per separator in the whole text.
  virtual std::vector<std::string> extractionDonnees(int debut, int nombre, char separateur,
                                                     const char* texte) const;
  // The node a "/"-separated path names, or null. Requires the server lock.
  virtual std::shared_ptr<CategorieComposite> extractionChemin(std::string chemin) const;
  // extractionChemin for a command that uses the node only while it holds the server
  // lock: no reference is taken.
  CategorieComposite* noeudSousVerrou(const std::string& chemin) const;

  // The fields of a request, read from the position and in the count that the command
  // table gives for its code.
  std::vector<std::string> lireChamps(const char* requete) const;

  // The user identified on a slot, or null.
  Utilisateur* getUtilisateur(int slot) const { return utilisateurs_[slot].load(); }

  // Places an already connected socket in a free slot and starts its connection thread,
  // as the accept loop does (for in-process tests). Returns the slot or -1.
  int brancher(int fd, const std::string& adresse, int port);

  const Parametres& getParametres() const { return parametres_; }
  VerrouServeur& verrouServeur() { return verrou_; }

  // How a command runs under the server lock: in one shared or exclusive section; in
  // steps that take the locks they need; or in steps whose changes go in batches
  // (changerEnLot), its history entry and gates too.
  enum class ModeVerrou { kPartage, kExclusif, kParEtapes, kEnLot };

  // Holds the server lock for its scope and defers every reply (Envoyer) and notice
  // (notifier) made meanwhile until the lock is released. Never nested on one thread.
  class Section {
   public:
    // A deferred reply (to a slot) or notice (to a user).
    struct Envoi {
      int slot;
      Utilisateur* destinataire;
      std::string texte;
    };

    Section(Wiki& wiki, ModeVerrou mode);
    ~Section();
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;

   private:
    Wiki& wiki_;
    ModeVerrou mode_;
    std::vector<Envoi>* precedents_;
    std::vector<Envoi> envois_;
  };

  // Queues a notice for a user (Utilisateur::envoyerMessage), after the lock inside a
  // Section, at once otherwise.
  void notifier(Utilisateur* destinataire, std::string texte);

  // Runs `changement()` under the exclusive lock in one batch with the changes that other
  // connections bring at the same moment (see Combineur), maybe on another thread; its
  // replies and notices go out from this thread once it has run, as after a Section. It
  // must not wait (for a client, an edit lock, a full message queue).
  template <class F>
  void changerEnLot(F&& changement) {
    changerEnLot([](void* f) { (*static_cast<std::remove_reference_t<F>*>(f))(); }, &changement);
  }
  void changerEnLot(Combineur::Appel appel, void* contexte);

 protected:
  // Message threads of the slots (one at most per slot): started after a successful
  // identification or registration; stopped (and waited for) before the slot's user
  // changes or the slot is freed, so no message is written to a connection that no longer
  // holds its recipient. Never called with the server lock held.
  void demarrerThreadMessages(int slot);
  void arreterThreadMessages(int slot);

 private:
  void deconnecter(int slot);
  // Sends the replies and notices that a Section or a change in a batch deferred.
  void envoyerDifferes(std::vector<Section::Envoi>& envois);
  // One request of an identified user: its history entry, the banned and administrator
  // gates, then the handler under the lock its row names, in the same section.
  void executer(int slot, int code, Utilisateur& utilisateur, const std::string& requete);
  // Codes 00 and 01: no gate, no history; the message thread follows the slot's user.
  void identifierOuInscrire(int slot, int code, const std::string& requete);
  // Releases what the server owns (UDP socket, segment, registries); the destructor and
  // the reboot use it.
  void liberer();
  // The whole save, in order: document tree, banned-texts list, groups, users, histories.
  // Requires the server lock (shared at least).
  void sauvegarderTout();

  Parametres parametres_;
  // The administrator's name, fixed once the registry is built (read without the lock).
  std::string nomAdministrateur_;
  HierarchieUtilisateur* hierarchieUtilisateur_ = nullptr;
  HierarchieDoc* hierarchieDoc_ = nullptr;
  std::array<std::atomic<Utilisateur*>, kNombrePlaces> utilisateurs_{};
  int socketUdp_ = -1;
  SegmentSockets segment_;
  mutable VerrouServeur verrou_;
  // Batches of short changes under verrou_ (changerEnLot).
  Combineur combineur_;
  // The reading connections of the searches (code 40) to wiki.db. Thread safe.
  std::unique_ptr<search::Lecteurs> lecteursRecherche_;

  // Per-slot message thread state (see wikimessages.cpp). `verrou` serialises starting
  // and stopping the slot's thread (its connection thread and a reboot may both stop it).
  struct ThreadMessages {
    std::mutex verrou;
    std::atomic<bool> actif{false};
    std::atomic<bool> arret{false};
    std::atomic<bool> termine{false};
    pthread_t thread{};
  };
  std::array<ThreadMessages, kNombrePlaces> threadsMessages_{};
};
