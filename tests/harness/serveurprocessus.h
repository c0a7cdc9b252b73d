#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <thread>

#include "common/mutex.h"

namespace wikitest {

using namespace std::chrono_literals;

// Answers to the four questions of a first start, and the administrator's identity.
inline constexpr const char* kAdmin = "admin";
inline constexpr const char* kMotDePasseAdmin = "secret";
inline constexpr const char* kReponsesPremierDemarrage = "admin\nsecret\nutilisateurs\nBannis\n";
inline constexpr const char* kBanniere =
    "Le serveur est correctement initialisé. Il est accessible sur votre réseaux par le port : "
    "12241";

// The real server binary run in a fresh temporary working directory: `parametres` sends
// the announce to a loopback address, the built program is placed there as `main`, and
// `Utilisateur/` exists. Standard output and error are captured; the whole process group
// is killed at destruction and the directory removed.
class ServeurProcessus {
 public:
  // `parametresEnPlus` is appended to the settings file. An empty `repertoire` makes a
  // fresh one; a given one is reused (and kept at destruction).
  explicit ServeurProcessus(const std::string& parametresEnPlus = "",
                            const std::string& repertoire = "");
  ~ServeurProcessus();
  ServeurProcessus(const ServeurProcessus&) = delete;
  ServeurProcessus& operator=(const ServeurProcessus&) = delete;

  // Starts ./main with `entree` written on its standard input (kept open), and, when
  // `attendreBanniere`, waits for the start-up banner. `nouveauReseau` runs it in a
  // network namespace of its own (the port is then free at once after a kill).
  bool demarrer(const std::string& entree = kReponsesPremierDemarrage, bool attendreBanniere = true,
                bool nouveauReseau = false);
  // Starts ./main with a pseudo-terminal as its standard input, output and error (what
  // the terminal echoes is in sortie()); answers are given with ecrireEntree.
  bool demarrerSurTerminal();
  // Writes more on the server's standard input; closes it when `fermer`.
  void ecrireEntree(const std::string& texte, bool fermer = false);

  // Waits until standard output (or error) holds `texte` `occurrences` times.
  bool attendreSortie(const std::string& texte, std::chrono::milliseconds delai = 10s,
                      int occurrences = 1);
  bool attendreErreur(const std::string& texte, std::chrono::milliseconds delai = 10s);
  std::string sortie();
  std::string erreurs();

  // Waits for the supervisor to end; its exit status, or -1 on timeout.
  int attendreFin(std::chrono::milliseconds delai);
  // Kills the whole process group and waits for the supervisor.
  void tuer();
  // The server process (the supervisor's child), or -1.
  pid_t pidServeur() const;
  pid_t pidSuperviseur() const { return pid_; }

  const std::string& repertoire() const { return repertoire_; }
  std::string chemin(const std::string& relatif) const { return repertoire_ + "/" + relatif; }
  // Whole content of a file of the working directory, or "<absent>".
  std::string lireFichier(const std::string& relatif) const;

 private:
  void lireFlux(int fd, std::string* cible);

  std::string repertoire_;
  bool garderRepertoire_ = false;
  pid_t pid_ = -1;
  int entree_ = -1;
  Mutex verrou_;
  CondVar change_;  // what the server wrote grew (waited on with verrou_)
  std::string sortie_ GUARDED_BY(verrou_);
  std::string erreurs_ GUARDED_BY(verrou_);
  std::thread lecteurSortie_;
  std::thread lecteurErreurs_;
};

// The digest text of a password, as clients send it: the five SHA-1 words in "%x".
std::string digest(const std::string& motDePasse);

}  // namespace wikitest
