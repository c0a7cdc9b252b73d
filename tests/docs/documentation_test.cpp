// The documents against the code: the command table of docs/protocol.md is the output
// of the tableprotocole program, and the README's settings table names every key of
// `parametres` with the default the server uses.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "network/parametres.h"

#ifndef WIKI_TABLEPROTOCOLE
#error "WIKI_TABLEPROTOCOLE must name the tableprotocole program"
#endif

namespace {

// The trailing newline is part of both markers, so each must end its line in the document. It also
// keeps the line break after the opening marker out of the extracted table.
constexpr const char* kDebutTable = "<!-- debut de la table des commandes -->\n";
constexpr const char* kFinTable = "<!-- fin de la table des commandes -->\n";

// Binary mode keeps the bytes as they are on disk, so comparisons are exact. A file that can't be
// opened reads as an empty string, and the searches in the tests then fail.
std::string lireFichier(const std::string& chemin) {
  std::ifstream fichier(chemin, std::ios::binary);
  std::ostringstream texte;
  texte << fichier.rdbuf();
  return texte.str();
}

// Collects only the standard output of `programme`, run through the shell. An empty result stands
// both for a failed popen and for a program that printed nothing.
std::string sortieDe(const char* programme) {
  std::string sortie;
  FILE* tube = ::popen(programme, "r");
  if (tube == nullptr) return sortie;
  char tampon[4096];
  std::size_t n;
  while ((n = std::fread(tampon, 1, sizeof tampon, tube)) > 0) sortie.append(tampon, n);
  ::pclose(tube);
  return sortie;
}

TEST(Documentation, TheCommandTableOfTheProtocolDocumentIsTheServersOwnTable) {
  const std::string document = lireFichier(std::string(WIKI_SOURCES) + "/docs/protocol.md");
  const auto debut = document.find(kDebutTable);
  const auto fin = document.find(kFinTable);
  ASSERT_NE(debut, std::string::npos) << "docs/protocol.md lacks the line " << kDebutTable;
  ASSERT_NE(fin, std::string::npos) << "docs/protocol.md lacks the line " << kFinTable;
  // With the markers in this order, the subtraction below can't wrap around: "<" occurs only at
  // the start of each marker, so the two can't overlap.
  ASSERT_LT(debut, fin);
  // The opening marker is 41 bytes long: found at offset 100, it puts the table's start at 141,
  // and a closing marker at 500 gives a table of 359 bytes.
  const std::size_t depuis = debut + std::string(kDebutTable).size();
  const std::string table = document.substr(depuis, fin - depuis);
  const std::string attendue = sortieDe(WIKI_TABLEPROTOCOLE);
  // Without this, a program that couldn't run would match an empty table in the document.
  ASSERT_FALSE(attendue.empty());
  EXPECT_EQ(table, attendue)
      << "docs/protocol.md differs from the command table: put the output of "
         "tableprotocole (build/.../tools/tableprotocole) between its two marker lines.";
}

TEST(Documentation, TheReadmeNamesEverySettingWithItsDefault) {
  const std::string readme = lireFichier(std::string(WIKI_SOURCES) + "/README.md");
  // Each row is built from the constants, so changing a default without the README fails here. The
  // closing "` |" bounds the value: a default of 50 isn't satisfied by a README that says 500.
  const std::string lignes[] = {
      std::string("| `adresse_diffusion` | `") + Parametres::kAdresseDiffusionParDefaut + "` |",
      "| `delai_inactivite` | `" + std::to_string(Parametres::kDelaiInactiviteParDefaut) + "` |",
      "| `taille_max_article` | `" + std::to_string(Parametres::kTailleMaxArticleParDefaut) + "` |",
      std::string("| `trace_envois` | `") +
          (Parametres{}.traceEnvois ? Parametres::kOui : Parametres::kNon) + "` |",
      "| `revisions_max` | `" + std::to_string(Parametres::kRevisionsMaxParDefaut) + "` |",
      "| `modifications_jours` | `" + std::to_string(Parametres::kModificationsJoursParDefaut) +
          "` |",
      "| `recherche_lot` | `" + std::to_string(Parametres::kRechercheLotParDefaut) + "` |",
      "| `recherche_pause_ms` | `" + std::to_string(Parametres::kRecherchePauseParDefaut) + "` |",
  };
  for (const std::string& ligne : lignes) {
    EXPECT_NE(readme.find(ligne), std::string::npos) << "README.md lacks the row " << ligne;
  }
}

}  // namespace
