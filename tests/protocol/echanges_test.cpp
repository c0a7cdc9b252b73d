/*
 * Checks the exchanges that carry a text between client and server: recognising the "#t"
 * invitation, reading an announced length, cutting an upload, and the Deroulement machine that
 * puts such steps in order. The first tests call the helpers directly. The others drive a machine
 * as a client does: suivante() gives the step to carry out, and recu(), televerser() or
 * televerse() hands its outcome back before the next step is asked for. derouler() plays that loop
 * against scripted replies and writes it as one line, which a table compares.
 */
#include "protocol/echanges.h"

#include <gtest/gtest.h>

#include "protocol/protocole.h"

namespace {

TEST(Echanges, InvitationAndWhatIsGluedToIt) {
  // Starting from "x" shows that a bare "#t" clears the remainder instead of leaving an old value
  // in it.
  std::string reste = "x";
  EXPECT_TRUE(echanges::estInvitation("#t", &reste));
  EXPECT_EQ(reste, "");
  EXPECT_TRUE(echanges::estInvitation("#t12", &reste));
  EXPECT_EQ(reste, "12");  // mdArt's length, sent right after the invitation
  for (const char* refus : {"notes est actuellement en cours de modification.", "t#", "", "#"}) {
    EXPECT_FALSE(echanges::estInvitation(refus, &reste)) << refus;
  }
}

TEST(Echanges, OnlyDigitsAnnounceALength) {
  std::size_t longueur = 0;
  EXPECT_TRUE(echanges::longueurAnnoncee("1024", &longueur));
  EXPECT_EQ(longueur, 1024u);
  EXPECT_TRUE(echanges::longueurAnnoncee("0", &longueur));
  EXPECT_EQ(longueur, 0u);
  // A lenient parser such as atoi would read 12 from "12a" and " 12"; here one byte that is no
  // digit is enough to make the reply something other than a length.
  for (const char* refus : {"Article non trouvé.", "", "12a", "-3", " 12",
                            "Vous n'avez pas le droit de lire cet article."}) {
    EXPECT_FALSE(echanges::longueurAnnoncee(refus, &longueur)) << refus;
  }
}

TEST(Echanges, AnUploadIsThePaddedLengthThenPiecesOfTheText) {
  const std::string texte(2500, 'a');
  const auto messages = echanges::messagesTeleversement(texte);
  // 2500 bytes make four messages: the length, then pieces of 1000, 1000 and 500 bytes.
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(messages[0].size(), protocole::kTailleMaxRequete);
  EXPECT_EQ(messages[0].substr(0, 5), std::string("2500\0", 5));
  std::string rassemble;
  for (std::size_t i = 1; i < messages.size(); ++i) {
    EXPECT_LE(messages[i].size(), protocole::kTailleMorceauTexte);
    rassemble += messages[i];
  }
  EXPECT_EQ(rassemble, texte);
  EXPECT_EQ(echanges::messagesTeleversement("").size(), 1u);  // an empty text is its length alone
  // The explicit 4 keeps the zeros, since the literal alone would stop at the first one. The
  // return value tells whether something was removed, so the second call gives false.
  std::string avecNuls("a\0b\0", 4);
  EXPECT_TRUE(echanges::retirerOctetsNuls(&avecNuls));
  EXPECT_EQ(avecNuls, "ab");
  EXPECT_FALSE(echanges::retirerOctetsNuls(&avecNuls));
}

}  // namespace

namespace {

using echanges::Deroulement;

// Drives a machine as a client would, against the server's side written as the replies it
// gives in order: the steps, one letter each (E:send, P:pause, R:wait for a reply,
// L:announce text, T:read text, M:put back, D:text wanted, F:end) with what was sent.
std::string derouler(Deroulement d, std::vector<std::string> reponses, const std::string& texte) {
  using Genre = Deroulement::Etape::Genre;
  std::string trace;
  // One cursor serves both the R and T steps, so a row lists replies and texts in the order they
  // are consumed; at() throws if the machine asks for more than the row holds.
  std::size_t prochaine = 0;
  // The bound stops a machine that never reaches kFini; its trace then ends in "...", which no row
  // expects.
  for (int garde = 0; garde < 100; ++garde) {
    Deroulement::Etape e = d.suivante();
    switch (e.genre) {
      case Genre::kEnvoyer:
        trace += "E:" + std::string(e.texte.c_str()) + " ";  // the length without its zeros
        break;
      case Genre::kPause:
        trace += "P ";
        break;
      case Genre::kAttendreReponse:
        trace += "R ";
        d.recu(reponses.at(prochaine++));
        break;
      case Genre::kPreparerLecture:
        trace += "L" + std::to_string(e.octets) + " ";
        break;
      case Genre::kLireTexte:
        trace += "T ";
        d.recu(reponses.at(prochaine++));
        break;
      case Genre::kRemettre:
        // Putting back is only traced here: the row must list the returned bytes again as its next
        // reply.
        trace += "M:" + e.texte + " ";
        break;
      case Genre::kDemanderTexte:
        trace += "D ";
        d.televerser(texte);
        break;
      case Genre::kFini:
        return trace + "F:" + (d.texteLu() ? "texte " : "reponse ") + d.resultat();
    }
  }
  return trace + "...";
}

// joindre: the driver sends the bytes itself once the text is asked for, then the final
// reply is what the machine waits for; a refusal before "#t" ends it at once.
TEST(Deroulement, UnTeleversementEnvoyeParLeConducteur) {
  using Genre = Deroulement::Etape::Genre;
  Deroulement d = Deroulement::creation();
  ASSERT_EQ(d.suivante().genre, Genre::kAttendreReponse);
  d.recu("#t");
  ASSERT_EQ(d.suivante().genre, Genre::kDemanderTexte);
  // televerse() reports that the bytes have gone, so no kEnvoyer step follows, whereas
  // televerser(texte) makes the machine hand out the length and the pieces itself.
  d.televerse();
  ASSERT_EQ(d.suivante().genre, Genre::kAttendreReponse);
  d.recu("Fichier a.png joint.");
  EXPECT_EQ(d.suivante().genre, Genre::kFini);
  EXPECT_EQ(d.resultat(), "Fichier a.png joint.");
  EXPECT_FALSE(d.texteLu());

  Deroulement refus = Deroulement::creation();
  refus.suivante();
  refus.recu("Nom invalide.");
  refus.televerse();  // nothing to upload: it stays finished
  EXPECT_EQ(refus.suivante().genre, Genre::kFini);
  EXPECT_EQ(refus.resultat(), "Nom invalide.");
}

TEST(Deroulement, LesEtapesDeChaqueEchange) {
  const std::string long2500(2500, 'x');
  const struct {
    const char* quoi;
    Deroulement deroulement;
    std::vector<std::string> reponses;
    std::string texte;
    // In the edit row, "#t3" holds the invitation and the length's first byte: M:3 puts the "3"
    // back, R reads it, L3 prepares for three bytes, E:ok asks for them and T takes "abc". The new
    // text "abcd" then leaves as E:4, a pause and E:abcd, and the last R collects the reply.
    std::string trace;
  } cas[] = {
      {"cat", Deroulement::lecture(), {"5", "abcde"}, "", "R L5 E:ok T F:texte abcde"},
      {"cat refused",
       Deroulement::lecture(),
       {"Article non trouvé."},
       "",
       "R F:reponse Article non trouvé."},
      {"cat of an empty text", Deroulement::lecture(), {"0", ""}, "", "R L0 E:ok T F:texte "},
      {"mkArt",
       Deroulement::creation(),
       {"#t", "n bien enregistré."},
       "abc",
       "R D E:3 P E:abc R F:reponse n bien enregistré."},
      {"mkArt of an empty text",
       Deroulement::creation(),
       {"#t", "n bien enregistré."},
       "",
       "R D E:0 R F:reponse n bien enregistré."},
      {"mkArt in three pieces",
       Deroulement::creation(),
       {"#t", "ok."},
       long2500,
       "R D E:2500 P E:" + std::string(1000, 'x') + " E:" + std::string(1000, 'x') +
           " E:" + std::string(500, 'x') + " R F:reponse ok."},
      {"mkArt refused",
       Deroulement::creation(),
       {"Cet article existe déjà."},
       "abc",
       "R F:reponse Cet article existe déjà."},
      {"mdArt edit, the length glued to #t",
       Deroulement::edition(true),
       {"#t3", "3", "abc", "n bien modifié."},
       "abcd",
       "R M:3 R L3 E:ok T D E:4 P E:abcd R F:reponse n bien modifié."},
      {"mdArt rename",
       Deroulement::edition(false),
       {"#t", "m bien modifié."},
       "",
       "R R F:reponse m bien modifié."},
      {"mdArt refused after #t",
       Deroulement::edition(true),
       {"#t", "Refus."},
       "",
       "R R F:reponse Refus."},
  };
  for (const auto& c : cas) {
    EXPECT_EQ(derouler(c.deroulement, c.reponses, c.texte), c.trace) << c.quoi;
  }
}

}  // namespace
