/*
 * Stores contents under the hash of their bytes and controls when one may go. An upload is hashed,
 * typed and written piece by piece, then finished once, which pins the hash, puts the file in
 * place and hands the pin to the caller. Pins are counted per hash in a map behind the depot's
 * mutex, and the conditional removal consults that map under the same lock. The start-up sweep
 * does not look at pins, which is why it has to run before uploads begin.
 */
#include "files/depot.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <utility>
#include <vector>

namespace fichiers {

namespace {

// The prefix of the data files' temporaries, which the backup leaves out too.
constexpr std::string_view kPrefixeTemporaire = ".~televersement-";

bool estEmpreinte(std::string_view nom) {
  if (nom.size() != 64) return false;
  for (const char c : nom) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool toutEcrire(int fd, std::string_view octets) {
  while (!octets.empty()) {
    const ssize_t n = ::write(fd, octets.data(), octets.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    octets.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

EVP_MD_CTX* contexte(void* sha) { return static_cast<EVP_MD_CTX*>(sha); }

}  // namespace

Depot::Depot(std::string repertoire) : repertoire_(std::move(repertoire)) {
  if (::mkdir(repertoire_.c_str(), 0700) != 0 && errno != EEXIST) {
    throw std::runtime_error("Le répertoire " + repertoire_ + " ne peut pas être créé.");
  }
}

std::string Depot::chemin(const std::string& empreinte) const {
  return repertoire_ + "/" + empreinte;
}

int Depot::ouvrir(const std::string& empreinte) const {
  // Only 64 lowercase hexadecimal digits get as far as the path, so a name such as "../wiki.db"
  // yields -1 and cannot lead out of the directory.
  if (!estEmpreinte(empreinte)) return -1;
  return ::open(chemin(empreinte).c_str(), O_RDONLY | O_CLOEXEC);
}

bool Depot::synchroniserRepertoire() const {
  // A rename or an unlink lives in the directory's own data, so syncing the file alone would not
  // make its name survive a power loss.
  const int fd = ::open(repertoire_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

void Depot::supprimer(const std::string& empreinte) {
  if (estEmpreinte(empreinte)) ::unlink(chemin(empreinte).c_str());
}

int Depot::nettoyer(const std::set<std::string>& gardes) {
  DIR* d = ::opendir(repertoire_.c_str());
  if (d == nullptr) return 0;
  std::vector<std::string> partants;
  while (const dirent* e = ::readdir(d)) {
    const std::string nom = e->d_name;
    if (std::string_view(nom).starts_with(kPrefixeTemporaire) ||
        (estEmpreinte(nom) && !gardes.contains(nom))) {
      partants.push_back(nom);
    }
  }
  ::closedir(d);
  // Unlinked after the scan ends, since readdir need not give a steady listing while entries
  // disappear.
  for (const std::string& nom : partants) ::unlink((repertoire_ + "/" + nom).c_str());
  if (!partants.empty()) synchroniserRepertoire();
  return static_cast<int>(partants.size());
}

// --- Epingle -------------------------------------------------------------------------

Depot::Epingle::Epingle(Depot& depot, std::string empreinte)
    : depot_(&depot), empreinte_(std::move(empreinte)) {
  MutexLock garde(depot_->verrou_);
  ++depot_->epingles_[empreinte_];
}

// The count stays as it is, since one holder replaces another; the null left in the source makes
// its destructor do nothing.
Depot::Epingle::Epingle(Epingle&& autre) noexcept
    : depot_(std::exchange(autre.depot_, nullptr)), empreinte_(std::move(autre.empreinte_)) {}

Depot::Epingle& Depot::Epingle::operator=(Epingle&& autre) noexcept {
  if (this != &autre) {
    lacher();
    depot_ = std::exchange(autre.depot_, nullptr);
    empreinte_ = std::move(autre.empreinte_);
  }
  return *this;
}

Depot::Epingle::~Epingle() { lacher(); }

void Depot::Epingle::lacher() {
  if (depot_ == nullptr) return;
  MutexLock garde(depot_->verrou_);
  const auto it = depot_->epingles_.find(empreinte_);
  // The entry goes at zero because removal tests for the key, not the count. Two uploads of equal
  // bytes make 2; the first release leaves 1 and the content stays held.
  if (it != depot_->epingles_.end() && --it->second == 0) depot_->epingles_.erase(it);
  depot_ = nullptr;
}

// --- Televersement -------------------------------------------------------------------

Depot::Televersement::Televersement(Depot& depot) : depot_(depot) {
  std::string modele = depot_.repertoire_ + "/" + std::string(kPrefixeTemporaire) + "XXXXXX";
  fd_ = ::mkostemp(modele.data(), O_CLOEXEC);
  if (fd_ < 0) return;
  temporaire_ = std::move(modele);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (ctx == nullptr || EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1) {
    EVP_MD_CTX_free(ctx);
    ::close(fd_);
    ::unlink(temporaire_.c_str());
    // With -1 the destructor neither closes nor unlinks again, and ouvert(), ecrire() and
    // terminer() all report the failure.
    fd_ = -1;
    return;
  }
  sha_ = ctx;
}

Depot::Televersement::~Televersement() {
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(temporaire_.c_str());
  }
  EVP_MD_CTX_free(contexte(sha_));
}

bool Depot::Televersement::ecrire(std::string_view morceau) {
  if (fd_ < 0) return false;
  // After a false return the digest may count bytes the file lacks, so the upload must be
  // abandoned, not finished.
  if (EVP_DigestUpdate(contexte(sha_), morceau.data(), morceau.size()) != 1) return false;
  detecteur_.ajouter(morceau);
  taille_ += static_cast<std::int64_t>(morceau.size());
  return toutEcrire(fd_, morceau);
}

bool Depot::Televersement::terminer(Contenu* contenu, Epingle* epingle) {
  if (fd_ < 0) return false;
  unsigned char somme[EVP_MAX_MD_SIZE];
  unsigned int longueur = 0;
  if (EVP_DigestFinal_ex(contexte(sha_), somme, &longueur) != 1) return false;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string empreinte;
  // Each byte gives two digits, high half first: 0xA7 becomes "a7". The 32 bytes of a SHA-256 thus
  // give the 64 digits that estEmpreinte accepts.
  for (unsigned int i = 0; i < longueur; ++i) {
    empreinte += kHex[somme[i] >> 4];
    empreinte += kHex[somme[i] & 0xF];
  }
  if (::fsync(fd_) != 0) return false;
  ::close(fd_);
  // From here the destructor leaves the temporary file alone, so the steps below must rename or
  // unlink it themselves.
  fd_ = -1;
  // Pinned before it is placed, so that no removal of an equal content takes it away
  // between here and the commit of its record.
  Epingle tenue(depot_, empreinte);
  const std::string destination = depot_.chemin(empreinte);
  struct stat etat {};
  if (::stat(destination.c_str(), &etat) == 0) {
    ::unlink(temporaire_.c_str());
  } else if (::rename(temporaire_.c_str(), destination.c_str()) != 0) {
    ::unlink(temporaire_.c_str());
    return false;
  }
  if (!depot_.synchroniserRepertoire()) return false;
  contenu->empreinte = std::move(empreinte);
  contenu->taille = taille_;
  contenu->type = detecteur_.type();
  *epingle = std::move(tenue);
  return true;
}

}  // namespace fichiers
