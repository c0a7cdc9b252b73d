/*
 * Exercises the replacement of a file through a temporary beside it, named with the prefix ".~",
 * on real files given by relative paths. Single rewrites and batches are judged by what the disk
 * holds afterwards: the old or the new content whole, and no temporary left. The last test plants
 * leftovers by hand and removes them.
 */
#include "common/fichieratomique.h"

#include <sys/stat.h>

#include "tests/harness/repertoiretest.h"

namespace {

using FichierAtomique = wikitest::RepertoireTest;

TEST_F(FichierAtomique, RewriteReplacesTheFileAndLeavesNoTemporary) {
  ecrire("donnees", "ancien\n");
  ASSERT_TRUE(ecrireFichierAtomique("donnees", "nouveau\n"));
  EXPECT_EQ(lire("donnees"), "nouveau\n");
  EXPECT_FALSE(existe(".~donnees"));
}

TEST_F(FichierAtomique, FailedRewriteKeepsTheOldFile) {
  ASSERT_EQ(::mkdir("rep", 0700), 0);
  ecrire("rep/donnees", "ancien\n");
  // A directory where the temporary file must go makes the write fail.
  ASSERT_EQ(::mkdir("rep/.~donnees", 0700), 0);
  EXPECT_FALSE(ecrireFichierAtomique("rep/donnees", "nouveau\n"));
  EXPECT_EQ(lire("rep/donnees"), "ancien\n");
}

TEST_F(FichierAtomique, TemporaryNamesAreBesideTheTarget) {
  EXPECT_EQ(cheminTemporaire("utilisateurs"), ".~utilisateurs");
  // The prefix goes on the last component, even one that already starts with a dot, so ".cours"
  // gives ".~.cours" in the same directory.
  EXPECT_EQ(cheminTemporaire("root/cours/.cours"), "root/cours/.~.cours");
  EXPECT_TRUE(estNomTemporaire(".~notes"));
  EXPECT_FALSE(estNomTemporaire(".notes"));
}

TEST_F(FichierAtomique, AppendCreatesThenExtends) {
  ASSERT_TRUE(ajouterAuFichier("journal", "a\n"));
  ASSERT_TRUE(ajouterAuFichier("journal", "b\n"));
  EXPECT_EQ(lire("journal"), "a\nb\n");
}

TEST_F(FichierAtomique, BatchRenamesOnlyWhenValidated) {
  ecrire("x", "vieux");
  {
    // The inner scope ends without valider(), so the batch's destruction must drop ".~x" and leave
    // "vieux" in place.
    LotEcritures lot;
    ASSERT_TRUE(lot.ajouter("x", "neuf"));
    EXPECT_EQ(lire("x"), "vieux");
  }
  EXPECT_EQ(lire("x"), "vieux");
  EXPECT_FALSE(existe(".~x"));
  LotEcritures lot;
  ASSERT_TRUE(lot.ajouter("x", "neuf"));
  ASSERT_TRUE(lot.ajouter("y", "autre"));
  ASSERT_TRUE(lot.valider());
  EXPECT_EQ(lire("x"), "neuf");
  EXPECT_EQ(lire("y"), "autre");
  EXPECT_FALSE(existe(".~x"));
}

TEST_F(FichierAtomique, LeftoverTemporariesAreRemovedRecursively) {
  ASSERT_EQ(::mkdir("root", 0700), 0);
  ASSERT_EQ(::mkdir("root/cours", 0700), 0);
  ecrire(".~utilisateurs", "x");
  ecrire("root/cours/.~notes", "x");
  ecrire("root/cours/notes", "garde");
  // With false the sweep stays in the given directory; only the second call, with true, goes down
  // to root/cours.
  supprimerTemporaires(".", false);
  EXPECT_FALSE(existe(".~utilisateurs"));
  EXPECT_TRUE(existe("root/cours/.~notes"));
  supprimerTemporaires("root", true);
  EXPECT_FALSE(existe("root/cours/.~notes"));
  EXPECT_EQ(lire("root/cours/notes"), "garde");
}

}  // namespace
