#pragma once

#include <string_view>
#include <thread>

// Answers the clients that look for servers: a datagram "Qui est là ?" received on the UDP
// port gets the announce "Salut !!" back, sent to its sender only. A client that starts
// after the announces of the server's start thus finds it at once, without anyone listing
// rights. The answer is no larger than the question, so it cannot amplify a forged one.
class RepondeurDecouverte {
 public:
  static constexpr std::string_view kSonde = "Qui est là ?";

  RepondeurDecouverte() = default;
  ~RepondeurDecouverte();
  RepondeurDecouverte(const RepondeurDecouverte&) = delete;
  RepondeurDecouverte& operator=(const RepondeurDecouverte&) = delete;

  // Listens on UDP `port` of every address and answers with `annonce` on a thread of its
  // own until destroyed. False, with the reason on the console, when the port cannot be
  // listened on (the server still serves; it only answers no probe).
  bool demarrer(int port, std::string_view annonce);

 private:
  void repondre(std::string_view annonce) const;

  int socket_ = -1;
  int arret_ = -1;  // an eventfd written to stop the thread
  std::thread thread_;
};
