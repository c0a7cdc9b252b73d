#pragma once

#include <string>
#include <string_view>
#include <vector>

// Writing the data files so that a crash at any instant leaves each file either whole
// and old or whole and new. Every rewrite of a data file in the project goes through
// these functions.

// Name of the temporary file that stands beside `chemin` while it is rewritten:
// the same directory, the base name prefixed by ".~". No node name and no data file
// name begins with ".~".
std::string cheminTemporaire(const std::string& chemin);

// True when a directory entry name is such a temporary file.
bool estNomTemporaire(std::string_view nom);

// Rewrites `chemin` with `contenu`: writes the temporary file, flushes it to disk,
// renames it over `chemin` and flushes the directory. On failure the temporary file is
// removed, the old file is left as it was, errno tells the cause and false is returned.
bool ecrireFichierAtomique(const std::string& chemin, std::string_view contenu);

// Appends `contenu` to `chemin` (created when missing), looping on short writes. The
// bytes are in the file when it returns true. On failure errno tells the cause.
bool ajouterAuFichier(const std::string& chemin, std::string_view contenu);

// Flushes a directory, so the names made, moved or removed in it reach the disk.
void synchroniserRepertoire(const std::string& repertoire);

// Reads the whole file. False (and `contenu` untouched) when it cannot be opened/read.
bool lireFichier(const std::string& chemin, std::string& contenu);
// The same for `nom` in the open directory `dossier` (AT_FDCWD: the working directory),
// without the kernel walking the directory's path again.
bool lireFichierDans(int dossier, const char* nom, std::string& contenu);

// Removes the temporary files that an interrupted rewrite left in `repertoire`, and in
// its sub-directories when `recursif`. Missing directories are ignored.
void supprimerTemporaires(const std::string& repertoire, bool recursif);

// A batch of rewrites that share their flushes to disk, for saving many files at once:
// `ajouter` writes each temporary file; `valider` renames every temporary file over its
// target. Up to kSeuilSynchronisationGlobale files, each is flushed as it is written and
// each directory after the renames; beyond, the file system is flushed once before and
// once after the renames. Each target
// is thus old or new at every instant. A failed `ajouter` removes its temporary file,
// keeps the target and returns false. A batch destroyed before `valider` removes the
// temporary files it wrote. Not thread safe.
class LotEcritures {
 public:
  static constexpr std::size_t kSeuilSynchronisationGlobale = 256;

  LotEcritures() = default;
  LotEcritures(const LotEcritures&) = delete;
  LotEcritures& operator=(const LotEcritures&) = delete;
  ~LotEcritures();

  bool ajouter(const std::string& chemin, std::string_view contenu);

  // Returns false when a rename failed (errno set; the other files are still renamed).
  bool valider();

  std::size_t taille() const { return cibles_.size(); }

 private:
  std::vector<std::string> cibles_;
};
