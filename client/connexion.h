#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "protocol/decoupeur.h"

// The TCP connection to the server. It keeps what arrived and was not yet used: reads
// as they came (so a read's end still ends a message) and messages already cut from them.
// Not thread safe: one thread uses it.
class Connexion {
 public:
  enum class Attente { kRecu, kDelai, kFermee };

  Connexion() = default;
  virtual ~Connexion();
  Connexion(const Connexion&) = delete;
  Connexion& operator=(const Connexion&) = delete;

  // Connects to `hote` (a name or an IPv4 address) on `port`; false with `*erreur` set to
  // one sentence on failure.
  virtual bool ouvrir(const std::string& hote, int port, std::string* erreur);
  // Connects again to where the last ouvrir() connected, after the server ended the
  // connection; false with `*erreur` set as ouvrir() sets it (or when it never opened).
  virtual bool rouvrir(std::string* erreur);
  virtual void fermer();
  virtual bool estOuverte() const { return fd_ >= 0; }
  virtual int descripteur() const { return fd_; }

  // Sends the whole text in one send call (looping over short writes); false when the
  // connection is gone.
  virtual bool envoyer(std::string_view texte);

  // The next message, waiting at most `delai` for it.
  virtual Attente prochainMessage(Message* message, std::chrono::milliseconds delai);
  // Exactly `nombre` bytes of the stream, whatever they hold (an article text); bytes of
  // the last read beyond them stay for the next message.
  virtual Attente octets(std::size_t nombre, std::string* sortie, std::chrono::milliseconds delai);
  // Puts a message back in front of those to come.
  virtual void remettre(Message message);
  // Reads what has already arrived, without waiting; kFermee when the server closed.
  virtual Attente lireDisponible();
  virtual bool aDesMessages() const { return !messages_.empty() || !lectures_.empty(); }

 private:
  virtual Attente lire(std::chrono::milliseconds delai);

  int fd_ = -1;
  bool fermeeParLeServeur_ = false;
  std::string hote_;
  int port_ = 0;
  Decoupeur decoupeur_;
  std::deque<std::string> lectures_;
  std::deque<Message> messages_;
};
