/*
 * Gives tests a scratch directory and small file helpers. SetUp() changes the working directory of
 * the whole process, so relative paths given to ecrire() and lire() land there, and TearDown()
 * leaves the directory before deleting it.
 */
#include "tests/harness/repertoiretest.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace wikitest {

std::string creerRepertoireTemporaire() {
  const char* base = std::getenv("TMPDIR");
  std::string modele =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/wikitest.XXXXXX";
  // mkdtemp() replaces the six X in place, hence a writable string; on failure the empty path
  // returned makes the chdir in SetUp() fail as well.
  if (::mkdtemp(modele.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp a échoué";
    return {};
  }
  return modele;
}

void supprimerArborescence(const std::string& chemin) {
  std::error_code erreur;
  std::filesystem::remove_all(chemin, erreur);
}

void RepertoireTest::SetUp() {
  char tampon[4096];
  ancien_ = ::getcwd(tampon, sizeof tampon) != nullptr ? tampon : "/";
  repertoire_ = creerRepertoireTemporaire();
  ASSERT_EQ(::chdir(repertoire_.c_str()), 0);
}

void RepertoireTest::TearDown() {
  [[maybe_unused]] const int r = ::chdir(ancien_.c_str());
  supprimerArborescence(repertoire_);
}

void RepertoireTest::ecrire(const std::string& chemin, const std::string& contenu) {
  std::ofstream flux(chemin, std::ios::binary | std::ios::trunc);
  flux << contenu;
}

std::string RepertoireTest::lire(const std::string& chemin) {
  std::ifstream flux(chemin, std::ios::binary);
  if (!flux) return "<absent>";
  std::ostringstream tout;
  tout << flux.rdbuf();
  return tout.str();
}

bool RepertoireTest::existe(const std::string& chemin) {
  // lstat() does not follow links, so a dangling symbolic link counts as existing.
  struct stat st {};
  return ::lstat(chemin.c_str(), &st) == 0;
}

}  // namespace wikitest
