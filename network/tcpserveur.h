#pragma once

#include <netinet/in.h>

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "common/mutex.h"
#include "protocol/phrases.h"

// An abstract TCP server with a fixed number of connection slots (100 unless the
// settings say otherwise). It owns the listening socket and
// the per-slot tables, accepts connections (AttenteConnexion) and sends and receives on a
// slot. What happens with an accepted connection is left to onConnect.
//
// Slot hand-over: the accept loop writes a slot's entries only while its socket entry is
// 0, then publishes the socket; the slot's connection thread stores 0 as its last act on
// the slot. The socket entries are atomics, so the address and port written before the
// publication are seen by the connection thread.
class TCPserveur {
 public:
  static constexpr int kNombrePlaces = 100;
  static constexpr int kTailleRequete = 1024;

  explicit TCPserveur(int port, int places = kNombrePlaces);
  virtual ~TCPserveur();
  TCPserveur(const TCPserveur&) = delete;
  TCPserveur& operator=(const TCPserveur&) = delete;

  // Opens the listening socket and runs the accept loop. Returns 1 when the listening
  // socket could not be set up; otherwise returns only after arreter().
  virtual int Exec();
  // 0 on success, 1 on failure ("socket error", "bind error", "listen error").
  virtual int InitialisationSocket();
  // The accept loop: runs until arreter().
  virtual void AttenteConnexion();
  // Console sender: sends each console line to the slot as a 2000-byte block.
  virtual void Envoyer(int slot);
  // Sends a reply on the slot in one send, traced on the console first (unless the trace
  // is off). Thread safe.
  virtual void Envoyer(int slot, const char* texte);
  // The same for a text that may hold zero bytes (article texts).
  virtual void Envoyer(int slot, std::string_view texte);
  // One read of at most 1024 bytes from the slot ("recv error" on failure); data dropped.
  virtual void Recevoir(int slot);
  // Called by the accept loop once a connection sits in the slot.
  virtual void onConnect(int slot) = 0;
  // The lowest free slot, or -1 when all are taken.
  virtual int trouverUnePlace() const;

  // Whether the texts sent to clients are traced on the console (on by default).
  void setTraceEnvois(bool tracer) { traceEnvois_.store(tracer, std::memory_order_relaxed); }
  bool getTraceEnvois() const { return traceEnvois_.load(std::memory_order_relaxed); }

  // Stops the accept loop (for tests and orderly shutdown). Thread safe.
  void arreter();
  // Closes the listening socket.
  void fermerEcoute();
  // Waits until every slot is free again (for tests).
  void attendreToutesPlacesLibres();

  int getSocket(int slot) const { return sockets_[slot].load(std::memory_order_acquire); }
  int getPortClient(int slot) const { return ports_[slot]; }
  const std::string& getAdresseClient(int slot) const { return adresses_[slot]; }
  int getSocketEcoute() const { return socketEcoute_; }
  int getPort() const { return port_; }
  // The number of slots: connections served at once.
  int nombrePlaces() const { return places_; }

 protected:
  // Closes the slot's socket and frees the slot: its last act on the slot.
  void libererPlace(int slot);
  // Puts an accepted connection in the lowest free slot and calls onConnect. Returns the
  // slot, or -1 when all are taken (the connection is then refused and closed).
  int placerConnexion(int fd, const std::string& adresse, int port);

  // The reply given to a connection that arrives while all slots are taken.
  static constexpr std::string_view kServeurComplet = phrases::kServeurComplet;

 private:
  void refuserConnexion(int fd);

  std::atomic<int> socketEcoute_{-1};
  const int places_;
  std::vector<std::atomic<int>> sockets_;
  std::vector<int> ports_;
  std::vector<std::string> adresses_;
  const int port_;
  sockaddr_in adresseServeur_{};
  sockaddr_in adresseClient_{};
  std::atomic<bool> arrete_{false};
  std::atomic<bool> traceEnvois_{true};
  // A slot freed is told under verrouPlaces_ (the slots themselves are atomics), so a
  // waiter that found one taken cannot miss its release.
  Mutex verrouPlaces_;
  CondVar placeLiberee_;
};

// Sends the bytes on a socket in one send call (MSG_NOSIGNAL: a vanished peer never
// raises SIGPIPE), traced on the console when `tracer`. Reports "send error" on failure.
void envoyerTrace(int fd, std::string_view texte, bool tracer);
