#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "client/chemin.h"
#include "client/connexion.h"
#include "protocol/decoupeur.h"
#include "protocol/echanges.h"
#include "protocol/protocole.h"
#include "protocol/requetes.h"

// Where a session writes: replies, messages that arrive unprompted, the client's own
// sentences, and where it asks for a password.
class Affichage {
 public:
  virtual ~Affichage() = default;
  // A reply of the server, or a text read from it, on its own line(s).
  virtual void reponse(std::string_view texte) = 0;
  // A message that arrived unprompted, marked as a user's message or a server notice.
  virtual void arrivee(const Message& message) = 0;
  // One sentence of the client itself (an error or an outcome).
  virtual void phrase(std::string_view texte) = 0;
  // Asks for a password without echo; false when the user gave up.
  // Reads a password without echo after `invite`; false when it could not be read.
  virtual bool motDePasse(std::string_view invite, std::string* motDePasse) = 0;
};

// Opens a text in the user's editor and gives back what was saved.
class Editeur {
 public:
  virtual ~Editeur() = default;
  virtual bool editer(const std::string& initial, std::string* resultat) = 0;
};

// Runs the typed commands against one connection: builds each request, holds the
// exchanges of article texts, keeps the current category and the identified user.
class Session {
 public:
  enum class Suite { kContinuer, kTerminer };

  // `script`: passwords come as arguments of login/register instead of being asked for.
  Session(Connexion& connexion, Affichage& affichage, Editeur& editeur, bool script,
          std::chrono::milliseconds delaiReponse);
  virtual ~Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Runs one typed line (blank lines and lines starting with "#" do nothing).
  virtual Suite executer(const std::string& ligne);
  // Shows what arrived while no command ran.
  virtual void montrerArrivees();
  // "alice@root/cours> ", or "wiki> " before identification.
  virtual std::string invite() const;
  // The names of the current category, for completion (categories only when asked).
  virtual std::vector<std::string> nomsCourants(bool categoriesSeulement);
  // True when the connection failed or closed when no command asked for it.
  virtual bool enEchec() const { return echec_; }
  virtual bool estConnecte() const { return connexion_.estOuverte(); }
  // True when `mot` is a command this session runs.
  virtual bool connait(std::string_view mot) const;

 private:
  using Arguments = std::vector<std::string>;
  using Action = void (Session::*)(const Arguments&);
  struct Entree {
    const char* mot;
    Action action;
  };
  static const std::vector<Entree>& actions();

  // Exchanges.
  virtual bool envoyer(int code, const Arguments& champs);
  virtual bool attendreReponse(std::string* reponse);
  virtual bool requete(int code, const Arguments& champs, std::string* reponse);
  virtual void requeteSimple(int code, const Arguments& champs);
  virtual void serveurParti();
  // Connects again to the server and, when a user was identified, identifies him again
  // with the digest kept, saying what came of it. True when the connection is open.
  virtual bool retablir();
  virtual bool derouler(echanges::Deroulement& deroulement, bool* envoiEchoue = nullptr);
  virtual bool recevoirTexte(std::string* texte);
  virtual bool texteAEnvoyer(const std::string& initial, std::string* texte);
  // The end of mkArt's or mdArt's upload of `texte` (from the file `source`, or from the
  // editor when empty): the upload, unless the server already ended the exchange, then
  // the final reply. When the server's deadline cut the exchange (it then closes the
  // connection), the text is kept in a file and said where, and the session connects
  // and identifies again.
  virtual void finirTeleversement(echanges::Deroulement& deroulement, const std::string& texte,
                                  const std::string& source);
  // The reply that came while the user edited (the server's end of the exchange), if any.
  virtual bool reponseDejaArrivee(std::string* reponse);
  // What follows a cut upload: the text kept, the connection and identification again.
  virtual void reprendreApresDelai(const std::string& texte, const std::string& source);
  // A request whose reply is a text read as cat reads it (or a refusal), then shown.
  virtual void lireTexte(int code, const Arguments& champs);

  // Commands.
  void identification(const Arguments& a);
  // Terminal: the old password, then the new one twice, without echo; script: both given.
  void motDePasse(const Arguments& a);
  void inscription(const Arguments& a);
  void who(const Arguments& a);
  void ls(const Arguments& a);
  void cd(const Arguments& a);
  void pwd(const Arguments& a);
  void lsDroit(const Arguments& a);
  void find(const Arguments& a);
  void findR(const Arguments& a);
  void chercher(const Arguments& a);
  void cat(const Arguments& a);
  void mkCat(const Arguments& a);
  void mdCat(const Arguments& a);
  void mdCatD(const Arguments& a);
  void rmCat(const Arguments& a);
  void mkArt(const Arguments& a);
  void mdArt(const Arguments& a);
  void mdArtD(const Arguments& a);
  void rmArt(const Arguments& a);
  void historique(const Arguments& a);
  void catRevision(const Arguments& a);
  void diff(const Arguments& a);
  void restaurer(const Arguments& a);
  void modifications(const Arguments& a);
  void joindre(const Arguments& a);
  void fichiers(const Arguments& a);
  void telecharger(const Arguments& a);
  void rmFichier(const Arguments& a);
  void corbeille(const Arguments& a);
  void retablir(const Arguments& a);
  void deplacer(const Arguments& a);
  void suivre(const Arguments& a);
  void nePlusSuivre(const Arguments& a);
  void suivis(const Arguments& a);
  void mkGrp(const Arguments& a);
  void rmGrp(const Arguments& a);
  void mdGrp(const Arguments& a);
  void lsGroupe(const Arguments& a);
  void lsMonGroupe(const Arguments& a);
  void rjGrp(const Arguments& a);
  void accepter(const Arguments& a);
  void quitGrp(const Arguments& a);
  void uQuitGrp(const Arguments& a);
  void send(const Arguments& a);
  void bannir(const Arguments& a);
  void bannirArticle(const Arguments& a);
  void lsTextesEnAttenteBannis(const Arguments& a);
  void debanTextesEnAttenteBannis(const Arguments& a);
  void debanUti(const Arguments& a);
  void enregistrer(const Arguments& a);
  void sauvegarde(const Arguments& a);
  void reboot(const Arguments& a);
  void crash(const Arguments& a);
  void help(const Arguments& a);
  void quit(const Arguments& a);

  void identifier(int code, const Arguments& a);
  void droits(int code, const Arguments& a);
  void arret(int code);
  void surCible(int code, const std::string& tape, Arguments suite = {});

  Connexion& connexion_;
  Affichage& affichage_;
  Editeur& editeur_;
  const bool script_;
  const std::chrono::milliseconds delaiReponse_;
  Chemin chemin_;
  std::string utilisateur_;
  // The digest text the identified user signed in with, to sign in again by itself.
  std::string digest_;
  bool echec_ = false;
  bool terminer_ = false;
};
