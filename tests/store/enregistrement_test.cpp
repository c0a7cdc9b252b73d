// The bytes of a wiki.db record: every field comes back, and no cut or damaged record
// passes for a whole one.
#include "store/enregistrement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using store::Changement;
using store::ChangementCompte;
using store::Contenu;
using store::Sorte;
using store::SorteCompte;

std::vector<Contenu> exemples() {
  std::vector<Contenu> liste;
  Changement texte;
  texte.sorte = Sorte::kTexte;
  texte.chemin = "root/cours/notes";
  texte.texte = std::string("ligne\n\0binaire\xff", 15);
  texte.auteur = "alice";
  texte.date = -1;
  liste.emplace_back(texte);
  Changement creation;
  creation.sorte = Sorte::kCreationCategorie;
  creation.categorie = true;
  creation.chemin = "root/é";
  creation.auteur = "bob";
  creation.date = 1767000000;
  creation.droits = "101010101";
  liste.emplace_back(creation);
  Changement renommage;
  renommage.sorte = Sorte::kRenommage;
  renommage.chemin = "root/a";
  renommage.nouveauNom = "b";
  liste.emplace_back(renommage);
  Changement restauration;
  restauration.sorte = Sorte::kRestauration;
  restauration.chemin = "root/a";
  restauration.texte = std::string(70000, 'x');
  restauration.revision = 2147483647;
  liste.emplace_back(restauration);
  Changement deplacement;
  deplacement.sorte = Sorte::kDeplacement;
  deplacement.categorie = true;
  deplacement.chemin = "root/a/c";
  deplacement.nouveauNom = "root/b/c";
  liste.emplace_back(deplacement);
  Changement retablissement;
  retablissement.sorte = Sorte::kRetablissement;
  retablissement.chemin = "root/a";
  retablissement.texte = store::encoderArbre({{"", false, "alice", "111111111", "texte"}});
  retablissement.revision = 7;
  liste.emplace_back(retablissement);
  liste.emplace_back(Changement{});
  ChangementCompte attente;
  attente.utilisateur = "carol";
  attente.groupe = "Bannis";
  liste.emplace_back(attente);
  ChangementCompte connexion;
  connexion.sorte = SorteCompte::kConnexion;
  connexion.utilisateur = "dan";
  connexion.ip = "192.0.2.4";
  connexion.port = 65535;
  liste.emplace_back(connexion);
  liste.emplace_back(store::ListeBannis{{"root/a", "root/cours/é é"}});
  liste.emplace_back(store::ListeBannis{});
  return liste;
}

bool egaux(const Contenu& a, const Contenu& b) {
  // Once the kinds are known to match, the std::get calls on b below cannot throw.
  if (a.index() != b.index()) return false;
  if (const auto* x = std::get_if<Changement>(&a)) {
    // Every field has to be listed here: one left out could be lost in the encoding without
    // failing a test.
    const auto& y = std::get<Changement>(b);
    return x->sorte == y.sorte && x->categorie == y.categorie && x->chemin == y.chemin &&
           x->nouveauNom == y.nouveauNom && x->texte == y.texte && x->auteur == y.auteur &&
           x->date == y.date && x->revision == y.revision && x->droits == y.droits;
  }
  if (const auto* x = std::get_if<store::ListeBannis>(&a)) {
    return x->chemins == std::get<store::ListeBannis>(b).chemins;
  }
  const auto& x = std::get<ChangementCompte>(a);
  const auto& y = std::get<ChangementCompte>(b);
  return x.sorte == y.sorte && x.utilisateur == y.utilisateur && x.groupe == y.groupe &&
         x.ip == y.ip && x.port == y.port;
}

TEST(EnregistrementTest, ChaqueSorteRevientEntiere) {
  for (const Contenu& c : exemples()) {
    const auto relu = store::decoder(store::encoder(c));
    ASSERT_TRUE(relu.has_value());
    EXPECT_TRUE(egaux(*relu, c));
  }
}

TEST(EnregistrementTest, UnEnregistrementCoupeOuAbimeEstRefuse) {
  for (const Contenu& c : exemples()) {
    const std::string octets = store::encoder(c);
    // Every shorter prefix (a write cut short) and every single flipped bit.
    for (std::size_t n = 0; n < octets.size() && n < 300; ++n) {
      EXPECT_FALSE(store::decoder(std::string_view(octets).substr(0, n)).has_value()) << n;
    }
    // At most 64 x 8 = 512 altered copies are tried per record, each with a single bit changed. A
    // flip inside a text still leaves a plausible record, so checking the structure alone would
    // not be enough to refuse it.
    for (std::size_t i = 0; i < octets.size() && i < 64; ++i) {
      for (int bit = 0; bit < 8; ++bit) {
        std::string abime = octets;
        abime[i] = static_cast<char>(abime[i] ^ (1 << bit));
        EXPECT_FALSE(store::decoder(abime).has_value()) << i << ":" << bit;
      }
    }
    // Bytes left over after a whole record make it invalid too.
    EXPECT_FALSE(store::decoder(octets + "x").has_value());
  }
}

// A removed subtree as the trash keeps it: every node comes back in its order, and bytes
// cut short, of an unknown kind or not starting at the removed node are refused.
TEST(EnregistrementTest, UnSousArbreConserveRevientEntier) {
  const std::vector<store::NoeudConserve> arbre = {
      {"", true, "alice", "111111111", ""},
      {"/d", true, "bob", "111000000", ""},
      {"/d/x", false, "", "101010101", std::string("un\0deux", 7)},
      {"/y", false, "alice", "111111111", ""},
  };
  const std::string octets = store::encoderArbre(arbre);
  const auto relu = store::decoderArbre(octets);
  ASSERT_TRUE(relu.has_value());
  ASSERT_EQ(relu->size(), arbre.size());
  for (std::size_t i = 0; i < arbre.size(); ++i) {
    const auto& [a, b] = std::pair((*relu)[i], arbre[i]);
    EXPECT_TRUE(a.chemin == b.chemin && a.categorie == b.categorie &&
                a.proprietaire == b.proprietaire && a.droits == b.droits && a.texte == b.texte)
        << i;
  }
  for (std::size_t n = 1; n < octets.size(); ++n) {
    const auto coupe = store::decoderArbre(std::string_view(octets).substr(0, n));
    // A cut between two nodes is a shorter subtree, never a damaged node.
    if (coupe) {
      EXPECT_LT(coupe->size(), arbre.size()) << n;
    }
  }
  EXPECT_FALSE(store::decoderArbre("").has_value());
  EXPECT_FALSE(store::decoderArbre(std::string("\x07", 1) + octets.substr(1)).has_value());
  EXPECT_FALSE(store::decoderArbre(store::encoderArbre({arbre[1]})).has_value());
}

TEST(EnregistrementTest, LeCheminApresUnChangement) {
  Changement c;
  c.chemin = "root/a/b";
  EXPECT_EQ(store::cheminApres(c), "root/a/b");
  c.sorte = Sorte::kRenommage;
  c.nouveauNom = "z";
  EXPECT_EQ(store::cheminApres(c), "root/a/z");
  c.sorte = Sorte::kDeplacement;
  c.nouveauNom = "root/c/b";
  EXPECT_EQ(store::cheminApres(c), "root/c/b");
}

// The bytes of a record in a wiki.db written before: version, kind, the texts, then the
// CRC-32 (IEEE, as gzip's) of all that, low byte first. Both ways, so that the records of
// an existing database still decode and a new one writes the same sum.
TEST(EnregistrementTest, LaSommeEstLeCrc32DesOctets) {
  const std::string corps("\x01\x80\x02\x06root/a\x0croot/cours/x", 23);
  const std::string octets = corps + std::string("\x94\x52\x27\x3d", 4);
  EXPECT_EQ(store::encoder(store::ListeBannis{{"root/a", "root/cours/x"}}), octets);
  const auto relu = store::decoder(octets);
  ASSERT_TRUE(relu.has_value());
  EXPECT_TRUE(egaux(*relu, store::ListeBannis{{"root/a", "root/cours/x"}}));
}

}  // namespace
