#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "common/mutex.h"
#include "files/typecontenu.h"

// The contents of the attached files, one file each in the directory `fichiers/` beside
// wiki.db, named by the SHA-256 of its bytes in hexadecimal: two uploads of the same bytes
// share one copy. An upload streams into a temporary file of that directory (".~televersement-…"),
// which is synced, then renamed to its content's name (or dropped when that content is
// there already), the directory synced: a kill leaves either a whole content or a
// temporary file, which the next start removes. Thread safe.
namespace fichiers {

struct Contenu {
  std::string empreinte;  // SHA-256, 64 lowercase hexadecimal digits
  std::int64_t taille = 0;
  std::string type;  // typecontenu's kinds
};

class Depot {
 public:
  static constexpr const char* kRepertoireParDefaut = "fichiers";

  // Creates the directory when it is missing. Throws std::runtime_error when it cannot.
  explicit Depot(std::string repertoire = kRepertoireParDefaut);

  // Keeps a content from removal while a change that names it is not committed yet
  // (an upload between its placing and its record's commit).
  class Epingle {
   public:
    Epingle() = default;
    Epingle(Depot& depot, std::string empreinte);
    Epingle(Epingle&& autre) noexcept;
    Epingle& operator=(Epingle&& autre) noexcept;
    ~Epingle();
    Epingle(const Epingle&) = delete;
    Epingle& operator=(const Epingle&) = delete;

   private:
    void lacher();
    Depot* depot_ = nullptr;
    std::string empreinte_;
  };

  // One upload in progress. Its temporary file goes when it is destroyed unfinished.
  class Televersement {
   public:
    explicit Televersement(Depot& depot);
    ~Televersement();
    Televersement(const Televersement&) = delete;
    Televersement& operator=(const Televersement&) = delete;

    bool ouvert() const { return fd_ >= 0; }
    // Appends a piece; false when the disk refused it.
    bool ecrire(std::string_view morceau);
    // Syncs the bytes, names them by their content and syncs the directory: the content
    // is then durable and kept (pinned) while `*epingle` lives. False on a disk failure.
    bool terminer(Contenu* contenu, Epingle* epingle);

   private:
    Depot& depot_;
    std::string temporaire_;
    int fd_ = -1;
    void* sha_ = nullptr;  // the running SHA-256 (EVP_MD_CTX)
    std::int64_t taille_ = 0;
    typecontenu::Detecteur detecteur_;
  };

  // The file descriptor of a content for reading, or -1 when it is not there.
  int ouvrir(const std::string& empreinte) const;
  // The path of a content's file.
  std::string chemin(const std::string& empreinte) const;

  // Removes a content when nothing pins it and `estReference()` (called under the
  // depot's mutex, after the change that let it go was committed) says no record names it.
  template <class EstReference>
  void supprimerSiOrphelin(const std::string& empreinte, EstReference&& estReference) {
    MutexLock garde(verrou_);
    if (epingles_.contains(empreinte) || estReference()) return;
    supprimer(empreinte);
  }

  // At start, before any upload: removes the temporary files and the contents that
  // `gardes` does not name. Returns how many files went.
  int nettoyer(const std::set<std::string>& gardes);

  const std::string& repertoire() const { return repertoire_; }

 private:
  void supprimer(const std::string& empreinte) REQUIRES(verrou_);
  bool synchroniserRepertoire() const;

  std::string repertoire_;
  // Taken alone (no other lock is taken while it is held, but the read connection of a
  // removal's check).
  Mutex verrou_;
  std::map<std::string, int> epingles_ GUARDED_BY(verrou_);  // content -> uploads holding it
};

}  // namespace fichiers
