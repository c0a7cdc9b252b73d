#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Archives of the data directory: a tar stream (POSIX ustar, with a pax header for a
// path longer than 100 bytes or a size beyond 8 GiB) compressed by gzip, written and read
// by zlib in this process, so `tar xzf` and `tar czf` read and write the same files.
namespace archive {

// Writes a tar.gz to a file descriptor it does not own. Not thread safe. Each call
// returns false on a write or read failure (errno tells the cause, `erreur()` says what);
// after one, the archive is unusable.
class Ecrivain {
 public:
  // `niveau`: zlib's compression level (Z_DEFAULT_COMPRESSION is gzip's own -6).
  explicit Ecrivain(int fd, int niveau = Z_DEFAULT_COMPRESSION);
  ~Ecrivain();
  Ecrivain(const Ecrivain&) = delete;
  Ecrivain& operator=(const Ecrivain&) = delete;

  // A directory member; `chemin` without its final "/".
  bool repertoire(const std::string& chemin, std::int64_t date);
  // A file member holding the first `taille` bytes read from `source` (an open file);
  // false when the file holds fewer.
  bool fichier(const std::string& chemin, int source, std::uint64_t taille, std::int64_t date);
  // The two end blocks and gzip's trailer; every byte is written when it returns true.
  bool terminer();

  std::uint64_t octetsEcrits() const { return ecrits_; }
  const std::string& erreur() const { return erreur_; }

 private:
  bool entete(const std::string& chemin, char sorte, std::uint64_t taille, std::int64_t date);
  bool ecrire(const char* octets, std::size_t n);
  bool deflater(int mode);

  int fd_;
  z_stream flux_{};
  bool pret_ = false;
  std::vector<unsigned char> sortie_;
  std::uint64_t ecrits_ = 0;
  std::string erreur_;
};

// A member of a tar stream, as the reader gives it once its header is read.
struct Membre {
  enum class Sorte { kFichier, kRepertoire };
  // Relative, checked: no empty, "." or ".." component, no leading "/" (a leading "./"
  // is dropped), no trailing "/".
  std::string chemin;
  Sorte sorte = Sorte::kFichier;
  std::uint64_t taille = 0;
};

// What receives the members of a tar stream. Each call returns an empty text to go on,
// or the sentence of a refusal (which stops the reading).
class Recepteur {
 public:
  virtual ~Recepteur() = default;
  virtual std::string debut(const Membre& membre) = 0;
  // The member's data, in order, `taille` bytes in all.
  virtual std::string donnees(const char* octets, std::size_t n) = 0;
  virtual std::string fin() = 0;
};

// Reads a tar stream given in pieces of any size: headers checked (checksum, magic,
// octal fields), paths checked, only files and directories accepted (links, devices and
// any other kind refused), pax and GNU long names followed. Outside input: every field
// is bounded and checked. Errors are French sentence fragments ("le membre … est un
// lien").
class LecteurTar {
 public:
  explicit LecteurTar(Recepteur& recepteur) : recepteur_(recepteur) {}
  // Empty text, or the refusal: no call after one.
  std::string lire(const char* octets, std::size_t n);
  // At the end of the input: the refusal when the stream stopped before its end blocks.
  std::string terminer();

  // Checks a member path and puts it in canonical form; empty text or the refusal.
  static std::string verifierChemin(std::string& chemin, bool repertoire);

 private:
  std::string bloc(const unsigned char* b);
  std::string entete(const unsigned char* b);
  std::string finirMembre();
  std::string lirePax();

  // kFin: one end block read; kFinie: both (what follows is the record's padding).
  enum class Etat { kEntete, kDonnees, kExtension, kFin, kFinie };
  Recepteur& recepteur_;
  Etat etat_ = Etat::kEntete;
  std::string partiel_;         // a block not whole yet
  std::uint64_t reste_ = 0;     // bytes of the member (or extension) still to come
  std::uint64_t bourrage_ = 0;  // padding bytes after them
  char extension_ = 0;          // 'x' (pax) or 'L' (GNU long name) being read
  std::string donneesExtension_;
  std::string cheminSuivant_;  // the long path that the next header takes
  std::uint64_t tailleSuivante_ = 0;
  bool tailleDonnee_ = false;
};

// Decompresses a gzip stream (one member or several in a row) given in pieces, into a
// tar reader. Errors are French sentence fragments.
class LecteurGzip {
 public:
  explicit LecteurGzip(LecteurTar& tar);
  ~LecteurGzip();
  LecteurGzip(const LecteurGzip&) = delete;
  LecteurGzip& operator=(const LecteurGzip&) = delete;
  std::string lire(const char* octets, std::size_t n);
  std::string terminer();

 private:
  LecteurTar& tar_;
  std::vector<char> sortie_;
  z_stream flux_{};
  bool pret_ = false;
  bool fini_ = false;  // the last member ended: only a new one may follow
  bool debut_ = true;  // nothing read yet
};

}  // namespace archive
