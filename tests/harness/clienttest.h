#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace wikitest {

using namespace std::chrono_literals;

// A protocol client for tests: TCP to 127.0.0.1, one request per send, one reply per
// read. Messages that arrive unprompted ("98#" user messages, "99#" notices) are set
// aside by requete() and can be awaited with attendreNotice().
class ClientTest {
 public:
  ClientTest() = default;
  ~ClientTest();
  ClientTest(const ClientTest&) = delete;
  ClientTest& operator=(const ClientTest&) = delete;

  // Connects, retrying until `delai` has passed.
  bool connecter(int port = 12241, std::chrono::milliseconds delai = 15s);
  void fermer();
  bool estConnecte() const { return fd_ >= 0; }
  int descripteur() const { return fd_; }
  // The local TCP port of the connection.
  int portLocal() const;

  bool envoyer(std::string_view texte);
  // One read: the bytes received, "" when the server closed, nullopt on timeout.
  std::optional<std::string> recevoir(std::chrono::milliseconds delai = 15s);

  // Sends a request and returns the first message that is not a notice ("98#"/"99#"),
  // setting notices aside; "<délai>" on timeout, "<fermé>" when the connection closed.
  std::string requete(std::string_view texte, std::chrono::milliseconds delai = 15s);
  // Sends and returns the very next message, whatever it is.
  std::string requeteBrute(std::string_view texte, std::chrono::milliseconds delai = 15s);
  // The next message, notice or not ("<délai>"/"<fermé>" as above).
  std::string suivant(std::chrono::milliseconds delai = 15s);
  // The next unprompted message (already set aside, or arriving within `delai`).
  std::string attendreNotice(std::chrono::milliseconds delai = 15s);
  // True when nothing arrives within `delai`.
  bool rienNArrive(std::chrono::milliseconds delai = 300ms);
  // Waits until the server closes the connection.
  bool attendreFermeture(std::chrono::milliseconds delai = 15s);

  // The client's side of a text upload after "#t", as the clients send it: the decimal
  // length padded to one whole read, so that a text glued to it under load stays out of
  // that read, a pause, then the text.
  bool televerser(const std::string& texte);

  // "00#nom#digest" / "01#nom#digest": true when the reply is "troot" (notices that came
  // in the same read are set aside).
  bool identifier(const std::string& nom, const std::string& motDePasse);
  bool inscrire(const std::string& nom, const std::string& motDePasse);

  std::deque<std::string>& notices() { return notices_; }

 private:
  static bool estNotice(const std::string& message);
  // True when `reponse` is "troot", alone or with notices glued behind it (set aside).
  bool reponseIdentification(const std::string& reponse);
  int fd_ = -1;
  std::deque<std::string> notices_;
};

}  // namespace wikitest
