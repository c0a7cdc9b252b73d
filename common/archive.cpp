/*
 * Writes a gzip-compressed tar archive to a descriptor and reads one back from chunks of any size.
 * Ecrivain builds a header for each member, passes header, data and padding through deflate, and
 * needs terminer as its last call. On the way back, LecteurGzip inflates and pushes the bytes into
 * LecteurTar, which rebuilds the 512-byte blocks, checks them and calls recepteur_ with debut,
 * donnees and fin. The writer reports failure with false and erreur_; the reader returns a
 * sentence, empty when all went well. The reader's terminer must follow the last chunk, as it is
 * what detects a truncated archive.
 */
#include "common/archive.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

namespace archive {

namespace {

constexpr std::size_t kBloc = 512;
// Serves as the size of the compressed and decompressed output buffers and of one read from a
// source file, so memory use does not grow with the files.
constexpr std::size_t kTampon = std::size_t{256} * 1024;
// The largest size an ustar field holds: 11 octal digits.
constexpr std::uint64_t kTailleUstarMax = (1ULL << 33) - 1;
// Width of the header's name field in bytes. The writer adds a pax "path" record for longer names
// instead of cutting them.
constexpr std::size_t kNomUstar = 100;
// Bounds on what outside input may ask the reader to hold.
constexpr std::uint64_t kExtensionMax = 1 << 20;
constexpr std::size_t kCheminMax = 4096;

// Zero bytes needed to reach the next block boundary: 700 gives 512 - 188 = 324. The outer modulo
// turns the 512 of an exact multiple into 0.
std::uint64_t bourrage(std::uint64_t taille) { return (kBloc - taille % kBloc) % kBloc; }

// `largeur - 1` octal digits, zeros ahead, then NUL (the value fits: callers check).
void octal(char* champ, std::size_t largeur, std::uint64_t valeur) {
  champ[largeur - 1] = '\0';
  // Filled from the right, three bits a digit: mode 0644 in a field of 8 gives "0000644" and the
  // NUL.
  for (std::size_t i = largeur - 1; i-- > 0;) {
    champ[i] = static_cast<char>('0' + (valeur & 7));
    valeur >>= 3;
  }
}

// A pax record: "LEN key=value\n", LEN counting the whole record, its own digits too.
std::string enregistrementPax(const std::string& cle, const std::string& valeur) {
  const std::size_t corps = 1 + cle.size() + 1 + valeur.size() + 1;
  std::size_t longueur = corps + 1;
  // The length's own digits can push it over a power of ten, so it is recomputed until it agrees
  // with itself. With `corps` at 98 it goes from 99 to 100, then to 101, where 3 digits + 98 = 101
  // holds.
  while (std::to_string(longueur).size() + corps != longueur) {
    longueur = std::to_string(longueur).size() + corps;
  }
  return std::to_string(longueur) + " " + cle + "=" + valeur + "\n";
}

// A printable form of a name read from outside input, for a sentence.
std::string lisible(std::string_view texte) {
  // Cut to 200 bytes, with control characters replaced, so that a hostile or broken name can
  // neither flood nor disturb the terminal.
  std::string propre(texte.substr(0, 200));
  for (char& c : propre) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return "« " + propre + " »";
}

// An octal field of a header: leading blanks, digits, then NUL or blanks to the end.
bool lireOctal(const unsigned char* champ, std::size_t largeur, std::uint64_t& valeur) {
  std::size_t i = 0;
  while (i < largeur && champ[i] == ' ') ++i;
  std::uint64_t v = 0;
  std::size_t chiffres = 0;
  for (; i < largeur && champ[i] >= '0' && champ[i] <= '7'; ++i, ++chiffres) {
    // Past this bound the multiplication by 8 would overflow, so the field is refused.
    if (v > (UINT64_MAX >> 3)) return false;
    v = v * 8 + static_cast<std::uint64_t>(champ[i] - '0');
  }
  for (; i < largeur; ++i) {
    // Any other byte refuses the field. That includes the binary size form some tar writers use,
    // whose first byte is above 0x7f.
    if (champ[i] != 0 && champ[i] != ' ') return false;
  }
  valeur = v;
  return chiffres > 0;
}

std::string texteChamp(const unsigned char* champ, std::size_t largeur) {
  const auto* debut = reinterpret_cast<const char*>(champ);
  // A name that fills its field has no terminator, so the search for the NUL stops at the field's
  // width.
  return std::string(debut, ::strnlen(debut, largeur));
}

}  // namespace

// --- Writing -------------------------------------------------------------------------

Ecrivain::Ecrivain(int fd, int niveau) : fd_(fd), sortie_(kTampon) {
  // In zlib's convention, 15 is the largest window and the added 16 asks for a gzip wrapper
  // instead of the zlib one.
  pret_ = deflateInit2(&flux_, niveau, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  if (!pret_) erreur_ = "zlib ne peut pas compresser";
}

Ecrivain::~Ecrivain() {
  // Frees zlib's state only: the descriptor stays open and remains the caller's, and an archive
  // without terminer stays incomplete.
  if (pret_) deflateEnd(&flux_);
}

bool Ecrivain::deflater(int mode) {
  for (;;) {
    flux_.next_out = sortie_.data();
    flux_.avail_out = static_cast<uInt>(sortie_.size());
    const int r = deflate(&flux_, mode);
    // Z_BUF_ERROR is not a failure: it only says that nothing was left to do, as happens when the
    // previous turn filled the output exactly.
    if (r == Z_STREAM_ERROR) {
      erreur_ = "zlib ne peut pas compresser";
      return false;
    }
    const std::size_t produits = sortie_.size() - flux_.avail_out;
    const unsigned char* p = sortie_.data();
    std::size_t reste = produits;
    while (reste > 0) {
      const ssize_t n = ::write(fd_, p, reste);
      if (n < 0) {
        if (errno == EINTR) continue;
        erreur_ = std::string("écriture : ") + std::strerror(errno);
        return false;
      }
      p += n;
      reste -= static_cast<std::size_t>(n);
    }
    ecrits_ += produits;
    // Room left in the output means that deflate has taken all the input. When finishing, that is
    // not enough: the loop goes on until zlib reports the end of the stream, trailer included.
    if (mode == Z_FINISH ? r == Z_STREAM_END : flux_.avail_out != 0) return true;
  }
}

bool Ecrivain::ecrire(const char* octets, std::size_t n) {
  if (!pret_) return false;
  // zlib's field is not const, but deflate only reads the input. All of it is consumed before the
  // return, so the caller may reuse its buffer at once.
  flux_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(octets));
  flux_.avail_in = static_cast<uInt>(n);
  return deflater(Z_NO_FLUSH);
}

bool Ecrivain::entete(const std::string& chemin, char sorte, std::uint64_t taille,
                      std::int64_t date) {
  std::string pax;
  if (chemin.size() > kNomUstar) pax += enregistrementPax("path", chemin);
  if (taille > kTailleUstarMax) pax += enregistrementPax("size", std::to_string(taille));
  if (!pax.empty()) {
    // Calls itself for the extension's own header. That name is short and that size small, so no
    // second extension is made. The records come before the member they describe, padded to whole
    // blocks like any data.
    if (!entete("././@PaxHeader", 'x', pax.size(), date)) return false;
    pax.append(bourrage(pax.size()), '\0');
    if (!ecrire(pax.data(), pax.size())) return false;
  }
  char b[kBloc] = {};
  // The name field holds up to its whole width, without a terminator when full.
  std::copy_n(chemin.data(), std::min(chemin.size(), kNomUstar), b);
  octal(b + 100, 8, sorte == '5' ? 0755 : 0644);
  octal(b + 108, 8, 0);
  octal(b + 116, 8, 0);
  // A size too large for 11 octal digits is written as 0 here; the pax "size" record sent just
  // before carries the real one.
  octal(b + 124, 12, taille > kTailleUstarMax ? 0 : taille);
  octal(b + 136, 12, static_cast<std::uint64_t>(std::max<std::int64_t>(date, 0)));
  // The checksum is computed with its own field read as eight spaces, so they must be in place
  // before the sum.
  std::memset(b + 148, ' ', 8);
  b[156] = sorte;
  // The explicit length keeps the NUL inside the magic, where a plain conversion would stop. The
  // literal is split so that "\0" followed by "00" is not read as one octal escape.
  constexpr std::string_view kMagie(
      "ustar\0"
      "00",
      8);  // the magic, then the version
  std::copy_n(kMagie.data(), kMagie.size(), b + 257);
  unsigned somme = 0;
  for (const char c : b) somme += static_cast<unsigned char>(c);
  // Six digits and a NUL, then a space. The largest possible sum, 512 x 255 = 130560, is 377000 in
  // octal and fits.
  octal(b + 148, 7, somme);
  b[155] = ' ';
  return ecrire(b, kBloc);
}

bool Ecrivain::repertoire(const std::string& chemin, std::int64_t date) {
  return entete(chemin + "/", '5', 0, date);
}

bool Ecrivain::fichier(const std::string& chemin, int source, std::uint64_t taille,
                       std::int64_t date) {
  // The header announces `taille` before any data is read, so exactly that many bytes must follow.
  // Bytes the source gained since are left out, and a source that became shorter is an error.
  // Reading starts at the descriptor's current position, and the descriptor is not closed.
  if (!entete(chemin, '0', taille, date)) return false;
  std::vector<char> tampon(kTampon);
  std::uint64_t reste = taille;
  while (reste > 0) {
    const ssize_t n = ::read(source, tampon.data(),
                             static_cast<std::size_t>(std::min<std::uint64_t>(reste, kTampon)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      erreur_ = "lecture de " + chemin + " : " + std::strerror(errno);
      return false;
    }
    if (n == 0) {
      erreur_ = chemin + " a raccourci pendant la sauvegarde";
      return false;
    }
    if (!ecrire(tampon.data(), static_cast<std::size_t>(n))) return false;
    reste -= static_cast<std::uint64_t>(n);
  }
  const char zeros[kBloc] = {};
  return ecrire(zeros, static_cast<std::size_t>(bourrage(taille)));
}

bool Ecrivain::terminer() {
  // Two blocks of zeros mark the end of a tar archive. Nothing may be written after the Z_FINISH
  // below.
  const char zeros[2 * kBloc] = {};
  if (!ecrire(zeros, sizeof zeros)) return false;
  flux_.next_in = nullptr;
  flux_.avail_in = 0;
  return deflater(Z_FINISH);
}

// --- Reading the tar stream ----------------------------------------------------------

std::string LecteurTar::verifierChemin(std::string& chemin, bool repertoire) {
  // Checks a member's path and rewrites it in plain form, so that the receiver gets a relative
  // path without "." or ".." components. The directory "./a/b/" becomes "a/b", while "/a", "a//b"
  // and "a/../b" are refused. `chemin` changes only on success.
  if (chemin.size() > kCheminMax) return "un membre a un nom trop long";
  if (chemin.find('\0') != std::string::npos)
    return "le membre " + lisible(chemin) + " est invalide";
  if (chemin.empty()) return "un membre n'a pas de nom";
  if (chemin[0] == '/') return "le membre " + lisible(chemin) + " est un chemin absolu";
  std::string propre = chemin;
  while (propre.starts_with("./")) propre.erase(0, 2);
  // Only a directory may end in a slash; for a file the slash leaves an empty last component,
  // refused below.
  if (repertoire) {
    while (!propre.empty() && propre.back() == '/') propre.pop_back();
    if (propre == ".") propre.clear();
  }
  std::size_t debut = 0;
  // The <= lets the position just after a final slash be examined: for "a/", the second turn
  // starts at 2, the size, and finds an empty component.
  while (!propre.empty() && debut <= propre.size()) {
    std::size_t fin = propre.find('/', debut);
    if (fin == std::string::npos) fin = propre.size();
    const std::string_view composant(propre.data() + debut, fin - debut);
    if (composant == "..") return "le membre " + lisible(chemin) + " sort du dossier";
    if (composant.empty() || composant == ".") {
      return "le membre " + lisible(chemin) + " est invalide";
    }
    debut = fin + 1;
  }
  chemin = std::move(propre);
  return {};
}

std::string LecteurTar::lire(const char* octets, std::size_t n) {
  while (n > 0) {
    // What follows the second block of zeros is ignored, since tar writers commonly pad the
    // archive further.
    if (etat_ == Etat::kFinie) return {};
    if ((etat_ == Etat::kDonnees || etat_ == Etat::kExtension) && (reste_ > 0 || bourrage_ > 0)) {
      // Contents come first, then their padding. A member of 700 bytes takes 700 from reste_, then
      // 324 from bourrage_, and may be spread over several calls.
      if (reste_ > 0) {
        const auto k = static_cast<std::size_t>(std::min<std::uint64_t>(reste_, n));
        if (etat_ == Etat::kDonnees) {
          if (std::string e = recepteur_.donnees(octets, k); !e.empty()) return e;
        } else {
          donneesExtension_.append(octets, k);
        }
        reste_ -= k;
        octets += k;
        n -= k;
      } else {
        const auto k = static_cast<std::size_t>(std::min<std::uint64_t>(bourrage_, n));
        bourrage_ -= k;
        octets += k;
        n -= k;
      }
      if (reste_ == 0 && bourrage_ == 0) {
        if (std::string e = finirMembre(); !e.empty()) return e;
      }
      continue;
    }
    // A header may be cut between two calls, so its bytes gather in partiel_ until there are 512.
    const std::size_t k = std::min(n, kBloc - partiel_.size());
    partiel_.append(octets, k);
    octets += k;
    n -= k;
    if (partiel_.size() == kBloc) {
      const std::string b = std::move(partiel_);
      // A moved-from string has no guaranteed contents, so it is emptied before the next block.
      partiel_.clear();
      if (std::string e = bloc(reinterpret_cast<const unsigned char*>(b.data())); !e.empty()) {
        return e;
      }
    }
  }
  return {};
}

std::string LecteurTar::finirMembre() {
  const Etat etat = etat_;
  // Set before fin() or the extension is handled, so the next block is read as a header.
  etat_ = Etat::kEntete;
  if (etat == Etat::kDonnees) return recepteur_.fin();
  if (extension_ == 'L') {
    // The long name ends at its first NUL; with none, find gives npos and the whole text is kept.
    cheminSuivant_ = donneesExtension_.substr(0, donneesExtension_.find('\0'));
    return {};
  }
  return lirePax();
}

std::string LecteurTar::lirePax() {
  const std::string& d = donneesExtension_;
  std::size_t p = 0;
  while (p < d.size()) {
    std::size_t longueur = 0;
    std::size_t q = p;
    // At most eight digits are read, so the length cannot overflow; a ninth is not the expected
    // space and refuses the record.
    while (q < d.size() && d[q] >= '0' && d[q] <= '9' && q - p < 8) {
      longueur = longueur * 10 + static_cast<std::size_t>(d[q] - '0');
      ++q;
    }
    // The bounds are tested before the last byte is looked at. In "11 path=ab\n", q - p is 2 and
    // the length 11, so the record is the 7 bytes "path=ab". Keys other than path and size are
    // passed over.
    if (q == p || q >= d.size() || d[q] != ' ' || longueur <= q - p + 1 ||
        longueur > d.size() - p || d[p + longueur - 1] != '\n') {
      return "un en-tête pax est invalide";
    }
    const std::string_view record(d.data() + q + 1, p + longueur - 1 - (q + 1));
    const std::size_t egal = record.find('=');
    if (egal == std::string_view::npos) return "un en-tête pax est invalide";
    const std::string_view cle = record.substr(0, egal);
    const std::string_view valeur = record.substr(egal + 1);
    if (cle == "path") {
      cheminSuivant_ = std::string(valeur);
      if (cheminSuivant_.empty()) return "un en-tête pax est invalide";
    } else if (cle == "size") {
      std::uint64_t t = 0;
      // 19 digits stay below 2^64, so the sum cannot overflow.
      if (valeur.empty() || valeur.size() > 19) return "un en-tête pax est invalide";
      for (const char c : valeur) {
        if (c < '0' || c > '9') return "un en-tête pax est invalide";
        t = t * 10 + static_cast<std::uint64_t>(c - '0');
      }
      tailleSuivante_ = t;
      tailleDonnee_ = true;
    }
    p += longueur;
  }
  return {};
}

std::string LecteurTar::bloc(const unsigned char* b) {
  const bool nul = std::all_of(b, b + kBloc, [](unsigned char c) { return c == 0; });
  if (etat_ == Etat::kFin) {
    // After a first block of zeros only a second one is accepted.
    if (!nul) return "l'archive continue après sa fin";
    etat_ = Etat::kFinie;
    return {};
  }
  if (nul) {
    // An extension describes the member that follows; meeting the end instead means that this
    // member is absent.
    if (!cheminSuivant_.empty() || tailleDonnee_) return "un en-tête étendu n'a pas de membre";
    etat_ = Etat::kFin;
    return {};
  }
  return entete(b);
}

std::string LecteurTar::entete(const unsigned char* b) {
  std::uint64_t somme = 0;
  if (!lireOctal(b + 148, 8, somme)) return "un en-tête tar est invalide";
  unsigned sansSigne = 0;
  int avecSigne = 0;
  for (std::size_t i = 0; i < kBloc; ++i) {
    const bool champ = i >= 148 && i < 156;
    sansSigne += champ ? ' ' : b[i];
    avecSigne += champ ? ' ' : static_cast<signed char>(b[i]);
  }
  // Some tar writers summed signed bytes, so either sum is accepted. They differ only for bytes
  // above 0x7f: 0xE9 counts as 233 or as -23.
  if (somme != sansSigne && static_cast<std::int64_t>(somme) != avecSigne) {
    return "un en-tête tar est abîmé (somme de contrôle)";
  }
  const bool posix = std::memcmp(b + 257, "ustar\0", 6) == 0;
  const bool gnu = std::memcmp(b + 257, "ustar  \0", 8) == 0;
  if (!posix && !gnu) return "un en-tête tar est invalide";
  std::string chemin = texteChamp(b, kNomUstar);
  // The prefix is read only for the POSIX form, since GNU headers use that area for other fields.
  const std::string prefixe = posix ? texteChamp(b + 345, 155) : std::string();
  if (!prefixe.empty()) chemin = prefixe + "/" + chemin;
  // Taken and emptied at once, so that a long name does not carry over to later members.
  if (!cheminSuivant_.empty()) chemin = std::exchange(cheminSuivant_, {});
  std::uint64_t taille = 0;
  if (!lireOctal(b + 124, 12, taille))
    return "la taille du membre " + lisible(chemin) + " est illisible";
  // The pax size replaces the header's, though the header field must still be readable octal.
  if (tailleDonnee_) taille = tailleSuivante_;
  tailleDonnee_ = false;
  const char sorte = static_cast<char>(b[156]);
  switch (sorte) {
    case 'x':
    case 'L':
      if (taille > kExtensionMax) return "un en-tête étendu est trop long";
      etat_ = Etat::kExtension;
      extension_ = sorte;
      donneesExtension_.clear();
      reste_ = taille;
      bourrage_ = bourrage(taille);
      // With no data to wait for, the extension is closed at once, because lire calls finirMembre
      // only after consuming bytes.
      return taille == 0 ? finirMembre() : std::string();
    case '1':
    case '2':
    case 'K':
      // A link ends the reading with an error instead of being skipped.
      return "le membre " + lisible(chemin) + " est un lien";
    case '0':
    case '\0':
    case '7':
    case '5':
      break;
    default:
      // Other kinds are refused as well, among them the global pax header 'g'.
      return "le membre " + lisible(chemin) + " n'est ni un fichier ni un dossier";
  }
  const bool repertoire = sorte == '5';
  if (repertoire && taille != 0) return "le dossier " + lisible(chemin) + " a un contenu";
  if (std::string e = verifierChemin(chemin, repertoire); !e.empty()) return e;
  Membre membre;
  membre.chemin = std::move(chemin);
  membre.sorte = repertoire ? Membre::Sorte::kRepertoire : Membre::Sorte::kFichier;
  membre.taille = taille;
  // The top directory itself ("./") names nothing to make.
  if (membre.chemin.empty()) return {};
  // The receiver gets debut, then donnees zero or more times, then fin. A directory or an empty
  // file goes straight from debut to fin.
  if (std::string e = recepteur_.debut(membre); !e.empty()) return e;
  etat_ = Etat::kDonnees;
  reste_ = taille;
  bourrage_ = bourrage(taille);
  return taille == 0 ? finirMembre() : std::string();
}

std::string LecteurTar::terminer() {
  // One block of zeros is enough for a complete end; the second is not required.
  if (etat_ == Etat::kFin || etat_ == Etat::kFinie) return {};
  return "l'archive est tronquée";
}

// --- Reading the gzip stream ---------------------------------------------------------

LecteurGzip::LecteurGzip(LecteurTar& tar) : tar_(tar), sortie_(kTampon) {
  pret_ = inflateInit2(&flux_, 15 + 16) == Z_OK;
}

LecteurGzip::~LecteurGzip() {
  if (pret_) inflateEnd(&flux_);
}

std::string LecteurGzip::lire(const char* octets, std::size_t n) {
  if (!pret_) return "zlib ne peut pas décompresser";
  std::vector<char>& sortie = sortie_;
  flux_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(octets));
  flux_.avail_in = static_cast<uInt>(n);
  while (flux_.avail_in > 0) {
    if (fini_) {
      // Another gzip member follows the last one.
      inflateReset(&flux_);
      // Files made by joining several gzip streams are thus read as one continuous tar.
      fini_ = false;
    }
    debut_ = false;
    flux_.next_out = reinterpret_cast<Bytef*>(sortie.data());
    flux_.avail_out = static_cast<uInt>(sortie.size());
    const int r = inflate(&flux_, Z_NO_FLUSH);
    // Z_BUF_ERROR means that no progress was possible this time, not that the data is bad.
    if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR) {
      return "ce n'est pas un fichier gzip valide, ou il est abîmé";
    }
    const std::size_t produits = sortie.size() - flux_.avail_out;
    if (produits > 0) {
      // The receiver gets bytes before the gzip checksum at the end of the stream is verified, so
      // what it built counts as complete only once terminer returns an empty string.
      if (std::string e = tar_.lire(sortie.data(), produits); !e.empty()) return e;
    }
    if (r == Z_STREAM_END) fini_ = true;
  }
  return {};
}

std::string LecteurGzip::terminer() {
  if (!pret_) return "zlib ne peut pas décompresser";
  // lire clears debut_ before it first inflates, so an empty input gets its own sentence instead
  // of the one for truncation.
  if (debut_) return "l'archive est vide";
  if (!fini_) {
    // What is decompressed but not yet given out comes first.
    std::vector<char>& sortie = sortie_;
    for (;;) {
      flux_.next_in = nullptr;
      flux_.avail_in = 0;
      flux_.next_out = reinterpret_cast<Bytef*>(sortie.data());
      flux_.avail_out = static_cast<uInt>(sortie.size());
      const int r = inflate(&flux_, Z_NO_FLUSH);
      const std::size_t produits = sortie.size() - flux_.avail_out;
      if (produits > 0) {
        if (std::string e = tar_.lire(sortie.data(), produits); !e.empty()) return e;
      }
      if (r == Z_STREAM_END) {
        fini_ = true;
        break;
      }
      // No input is left, so a turn that gives nothing out and does not reach the end means that
      // the gzip stream was cut.
      if (produits == 0) return "l'archive est tronquée";
    }
  }
  // A complete gzip stream can still hold an unfinished tar, so the tar reader has the last word.
  return tar_.terminer();
}

}  // namespace archive
