#pragma once

#include <string>
#include <string_view>
#include <thread>

// The server's announce on UDP: the datagram "Salut !!" broadcast to the port of the
// settings' broadcast address (at the start, and at each lsDroit), and the answer to the
// clients that look for servers: a datagram "Qui est là ?" received on the UDP port gets
// the announce back, sent to its sender only. A client that starts after the announces of
// the server's start thus finds it at once, without anyone listing rights. The answer is
// no larger than the question, so it cannot amplify a forged one.
class Annonce {
 public:
  static constexpr std::string_view kSonde = "Qui est là ?";

  // Opens the broadcast socket ("Erreur lors de la création de la socket UDP" on the
  // console when it cannot be: the server then serves without announcing).
  Annonce(int port, std::string adresseDiffusion, std::string_view texte);
  ~Annonce();
  Annonce(const Annonce&) = delete;
  Annonce& operator=(const Annonce&) = delete;

  // Broadcasts the announce once ("sendTo udp" on the console when it fails).
  void diffuser() const;
  // Listens on the UDP port of every address and answers the probes on a thread of its
  // own until destroyed. False, with the reason on the console, when the port cannot be
  // listened on (the server still serves; it only answers no probe).
  bool repondreAuxSondes();
  // The broadcast socket (-1 when closed), which the socket segment lists.
  int socketDiffusion() const { return diffusion_; }
  // Closes the broadcast socket (the end of the server, or its reboot).
  void fermer();

 private:
  void repondre() const;

  const int port_;
  const std::string adresseDiffusion_;
  const std::string_view texte_;
  int diffusion_ = -1;
  int socket_ = -1;  // the probes' socket
  int arret_ = -1;   // an eventfd written to stop the thread
  std::thread thread_;
};
