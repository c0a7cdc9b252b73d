#pragma once

#include <gtest/gtest.h>

#include <string>

namespace wikitest {

// A fresh temporary directory made the working directory for one test, so in-process
// classes (registries, trees) read and write their data files there. Removed with all
// its content at teardown, and the former working directory restored.
class RepertoireTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  const std::string& repertoire() const { return repertoire_; }

  // Writes a file (relative to the test directory), replacing it.
  static void ecrire(const std::string& chemin, const std::string& contenu);
  // The whole content of a file, or "<absent>" when it cannot be read.
  static std::string lire(const std::string& chemin);
  static bool existe(const std::string& chemin);

 private:
  std::string repertoire_;
  std::string ancien_;
};

// Makes a fresh directory under the system's temporary directory and returns its path.
std::string creerRepertoireTemporaire();
// Removes a directory and everything below it.
void supprimerArborescence(const std::string& chemin);

}  // namespace wikitest
