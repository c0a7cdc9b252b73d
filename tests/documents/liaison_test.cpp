// Restored documents joined to their owners' accounts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "accounts/groupe.h"
#include "accounts/hierarchieutilisateur.h"
#include "accounts/utilisateur.h"
#include "documents/hierarchiedoc.h"
#include "tests/harness/repertoiretest.h"

namespace {

class LiaisonTest : public wikitest::RepertoireTest {};

TEST_F(LiaisonTest, ProprietairesLiesParNomEtNomsInconnusConserves) {
  // The account file and the document tree must be on disk before the two registries are built,
  // since each reads its part when constructed.
  ecrire("infos_serveur", "tous#admin#a9993e36##0\ntous\nexclus\n");
  ::mkdir("root", 0700);
  ::mkdir("root/cat", 0700);
  ecrire("root/.root", "admin#1#1#1#1#1#1#1#1#1#\n");
  // The alternating 1 and 0 would reveal neighbouring rights swapped between reading and saving.
  ecrire("root/cat/.cat", "alice#1#0#1#0#1#0#1#0#1#\n");
  // No account is called "fantome", so this article's owner can't be resolved.
  ecrire("root/cat/art", "fantome#1#1#1#1#1#1#1#1#1#\ntexte\n");
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  HierarchieUtilisateur users;
  Utilisateur* alice = users.ajouterUtilisateur("alice", users.getGroupeRoot(), "x", "", 0);
  HierarchieDoc doc;
  testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
  ASSERT_NE(alice, nullptr);

  // Owners are read from the files as names; this call turns them into account pointers, so
  // "alice" must have been added before it.
  doc.lierDocProprios(&users);
  EXPECT_EQ(doc.find("root/cat")->getProprietaire(), alice);
  EXPECT_EQ(doc.getCategorieRoot()->getProprietaire(), users.estUtilisateur("admin"));
  EXPECT_EQ(doc.find("root/cat/art")->getProprietaire(), nullptr);
  const std::string droits = dynamic_cast<Categorie&>(*doc.find("root/cat")).lsDroit();
  // An owner without an account is listed as 0.
  EXPECT_NE(droits.find("     [a | 0 | art | 1 | 1"), std::string::npos) << droits;

  doc.enregistrerEnDur();
  // The unresolved name survives the save although the owner pointer is null.
  EXPECT_EQ(lire("root/cat/art"), "fantome#1#1#1#1#1#1#1#1#1#\ntexte\n");
  EXPECT_EQ(lire("root/cat/.cat"), "alice#1#0#1#0#1#0#1#0#1#\n");
}

}  // namespace
