#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The steps of the three text exchanges (cat's read, mkArt's and mdArt's uploads) without
// any I/O, so that a blocking client and an asynchronous one hold them the same way:
//
//   cat    request -> length -> acknowledgement -> that many bytes of text
//   mkArt  request -> "#t" -> upload -> final reply
//   mdArt  request -> "#t" -> length -> acknowledgement -> text -> upload -> final reply
//
// An upload is the length message (padded, see protocole::messageLongueur), a short pause,
// then the text in pieces.
namespace echanges {

// Pause between the length and the text of an upload, so that the length stays a
// message of its own even for a server that would read it with fewer bytes.
inline constexpr auto kPauseApresLongueur = std::chrono::milliseconds(50);

// Any message acknowledges a length the server sent.
inline constexpr std::string_view kAccuse = "ok";

// The acknowledgement of an edit's length: kAccuse padded with zero bytes to one read of
// the server. The upload may follow it at once (an empty text leaves nothing to wait
// for), and the server's single read of the acknowledgement must not take the upload's
// length with it.
std::string accuseEdition();

// True when the reply is the invitation "#t"; what followed it in the same read (the next
// message, glued to it) goes to `*reste`.
bool estInvitation(std::string_view reponse, std::string* reste);

// True when the reply announces a text's length; `*longueur` is then that length. Any
// other reply is a refusal to show as it is.
bool longueurAnnoncee(std::string_view reponse, std::size_t* longueur);

// The messages of an upload, in order, each to be sent on its own: the padded length,
// then the text's pieces.
std::vector<std::string> messagesTeleversement(std::string_view texte);

// The text as the server can store it: without its zero bytes. True when some were removed.
bool retirerOctetsNuls(std::string* texte);

// One exchange after its request is sent, as a machine without I/O: the driver asks it
// for the next step, does it (a send, a pause, a wait for a reply or for text bytes) and
// hands back what it received. Both clients drive the same machine, blocking or in
// coroutines, so the order of the steps is written here once.
class Deroulement {
 public:
  struct Etape {
    enum class Genre {
      kEnvoyer,          // send `texte` as one message
      kPause,            // wait kPauseApresLongueur
      kAttendreReponse,  // wait for the next reply, then recu()
      kPreparerLecture,  // `octets` bytes of text will follow the next send
      kLireTexte,        // read `octets` bytes of text, then recu()
      kRemettre,         // put `texte` back as the next reply (it came glued to "#t")
      kDemanderTexte,    // the text to upload is wanted: televerser(), or abandon
      kFini,             // the exchange is over: resultat()
    };
    Genre genre;
    std::string texte;
    std::size_t octets = 0;
  };

  // cat and the other readings: a length, the acknowledgement, the text; or a refusal.
  static Deroulement lecture();
  // mkArt: "#t", then the upload, then the final reply.
  static Deroulement creation();
  // mdArt: "#t"; for a rename the final reply; for an edit (`avecTexte`) the current text
  // is read first, then the upload of the new one.
  static Deroulement edition(bool avecTexte);

  Etape suivante();
  // What the last kAttendreReponse or kLireTexte brought.
  void recu(std::string texte);
  // The text to upload, after kDemanderTexte (its zero bytes must be removed already).
  void televerser(std::string texte);

  bool fini() const { return phase_ == Phase::kFini; }
  // At kFini: the text read (lecture) or the final reply, or the server's refusal.
  bool texteLu() const { return texteLu_; }
  const std::string& resultat() const { return resultat_; }
  // The text the edit read, once read (mdArt's current text).
  const std::string& texteActuel() const { return actuel_; }

 private:
  enum class Phase {
    kInvitation,    // waiting for "#t"
    kLongueur,      // waiting for a length
    kAccuse,        // the length came: announce the text, send the acknowledgement
    kTexte,         // waiting for the text bytes
    kAttenteTexte,  // waiting for the text to upload
    kEnvoi,         // sending the upload's messages
    kFinale,        // waiting for the final reply
    kFini,
  };
  enum class Sorte { kLecture, kCreation, kEdition, kRenommage };

  Deroulement(Sorte sorte, Phase debut) : sorte_(sorte), phase_(debut) {}
  void finir(std::string resultat, bool texteLu);

  Sorte sorte_;
  Phase phase_;
  bool attente_ = false;  // a wait was asked and its answer has not come
  std::string reste_;     // glued to "#t", to put back
  std::size_t longueur_ = 0;
  std::string actuel_;
  std::vector<std::string> envois_;
  std::size_t prochainEnvoi_ = 0;
  bool texteLu_ = false;
  std::string resultat_;
};

}  // namespace echanges
