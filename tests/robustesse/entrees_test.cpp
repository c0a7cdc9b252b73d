// Hostile and malformed input through the real binary: after each case the server
// answers a new connection, nothing lies outside the data files and root/, and every
// data file still parses.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "server/commandes.h"
#include "tests/harness/clienttest.h"
#include "tests/harness/serveurprocessus.h"
#include "tests/robustesse/verificationsdonnees.h"

namespace {

using namespace std::chrono_literals;
using wikitest::ClientTest;
using wikitest::digest;
using wikitest::ServeurProcessus;

// Doubles as the sign of life: a fresh connection that has not logged in and gets this exact reply
// has been accepted, read and answered.
constexpr const char* kPasIdentifie = "Vous n'êtes pas identifié !!";
// Compared with the whole of what a refused connection received, so the leading "99#" is part of
// the match.
constexpr const char* kComplet = "99#Le serveur est complet, veuillez réessayer plus tard.";

// Values put in each field in turn.
const std::vector<std::pair<std::string, std::string>>& valeursHostiles() {
  // The first of each pair only names the case in failure messages, the second is sent. The last
  // value mixes a valid UTF-8 é with bytes that are not UTF-8. "../../evasion" climbs two levels:
  // from the working directory it lands beside its parent, from root/ beside the working
  // directory, the two places verifierApres looks at.
  static const std::vector<std::pair<std::string, std::string>> valeurs = {
      {"vide", ""},
      {"1000 caractères", std::string(1000, 'a')},
      {"..", ".."},
      {"/", "/"},
      {"../../x", "../../evasion"},
      {"saut de ligne", "ligne\nsuivante"},
      {"retour chariot", "retour\rchariot"},
      {"octets > 127", "\xc3\xa9t\xe9\xff\x80"},
  };
  return valeurs;
}

// Plausible fields of each code that reads fields, on the fixture of EntreesHostiles.
const std::map<int, std::vector<std::string>>& champsDeBase() {
  // Keyed by command code. A code of the command table that reads fields and has no entry here
  // makes casDeChamps report a failure, so a new command needs its line. The vector's size also
  // sets how many separators the empty-fields case sends.
  static const std::map<int, std::vector<std::string>> champs = {
      {0, {"bob", digest("pw-bob")}},
      {1, {"nouveau", digest("pw")}},
      {4, {"root/cours"}},
      {5, {"root", "x"}},
      {6, {"root", "cours", "1", "1", "1", "1", "1", "1", "1", "1", "1"}},
      {7, {"root", "cible", "cible2"}},
      {8, {"root", "cours"}},
      {9, {"root", "notes"}},
      {10, {"root", "cible"}},
      {11, {"root/cours", "y"}},
      {12, {"root/cours", "notes", "notes", "-a"}},
      {13, {"root/cours", "z"}},
      {14, {"root/cours", "notes", "1", "1", "1", "1", "1", "1", "1", "1", "1"}},
      {15, {"g"}},
      {16, {"g"}},
      {18, {"club", "club"}},
      {19, {"club"}},
      {21, {"alice"}},
      {22, {"alice", "bonjour"}},
      {23, {"root"}},
      {24, {"root/cours", "notes"}},
      {26, {"alice"}},
      {29, {"carol"}},
      {31, {"root/cours", "notes"}},
      {33, {"root/cours", "notes"}},
      {34, {"carol"}},
      {35, {"root/cours", "notes"}},
      {36, {"root/cours", "notes", "1"}},
      {37, {"root/cours", "notes", "1", "1"}},
      {38, {"root/cours", "notes", "1"}},
      {39, {"10", "2"}},
      {40, {"root", "texte", "2"}},
      {41, {"root/cours", "x.txt"}},
      {42, {"root/cours"}},
      {43, {"root/cours", "x.txt"}},
      {44, {"root/cours", "x.txt"}},
      {45, {"root/cours", "notes"}},
      {46, {"root/cours", "notes"}},
      {48, {"root"}},
      {49, {"root", "cible"}},
      // A wrong present password: no value changes the account.
      {50, {digest("faux"), digest("pw")}},
      // Into itself: refused whatever the fields hold, the tree stays as the others need it.
      {51, {"root", "cours", "root/cours"}},
      {53, {"root/cours", "notes"}},
  };
  return champs;
}

// The characters before a command's fields: the code, "#", a filler word, "#".
std::string entete(const Commande& c) {
  // champsDepuis is the offset of the first field in the request. With code 4 and an offset of 6
  // this gives "04#xx#": the code on two digits, 6 - 4 = 2 filler letters, then the fields start
  // at offset 6. Below 4 there is no room for a word, and the result is the code and one "#".
  std::string code = std::to_string(c.code);
  if (code.size() < 2) code = "0" + code;
  if (c.champsDepuis < 4) return code + "#";
  return code + "#" + std::string(static_cast<std::size_t>(c.champsDepuis - 4), 'x') + "#";
}

// Puts "#" between fields and none at the end: {"root", "cours"} gives "root#cours". An empty
// field still keeps its separators, so the fields after it do not shift.
std::string joindre(const std::vector<std::string>& champs) {
  std::string texte;
  for (std::size_t i = 0; i < champs.size(); ++i) texte += (i == 0 ? "" : "#") + champs[i];
  return texte;
}

// For the cases made by casDeChamps, nom starts with the two-digit code; the test that plays them
// cuts it out to know when the code changes.
struct Cas {
  std::string nom;
  std::string requete;
};

// Builds the requests from the server's own command table, so a command added there is tested
// without a change here, apart from its base fields. A code with two fields gives 3 malformed
// requests and 2 × 8 hostile ones, 19 in all.
std::vector<Cas> casDeChamps() {
  std::vector<Cas> cas;
  for (const Commande* c = debutTable(); c != finTable(); ++c) {
    const std::string code = entete(*c).substr(0, 2);
    // A negative offset marks a command that reads no fields. It is sent bare, then followed by
    // fields it does not expect, one of them long.
    if (c->champsDepuis < 0) {
      if (c->code == 27 || c->code == 28 || c->code == 86) continue;  // end the server or the link
      cas.push_back({code + " seul", code});
      cas.push_back({code + " et des champs", code + "#x#../../evasion#" + std::string(900, 'b')});
      continue;
    }
    const auto base = champsDeBase().find(c->code);
    if (base == champsDeBase().end()) {
      // Recorded without stopping, so the cases of the other codes are still built and played.
      ADD_FAILURE() << "no base fields for code " << c->code;
      continue;
    }
    cas.push_back({code + " sans champ", code});
    cas.push_back({code + " champs manquants", entete(*c)});
    // n fields need n - 1 separators: code 6 has 11 base fields, so 10 "#" follow the header and
    // each field is empty.
    cas.push_back({code + " champs vides", entete(*c) + std::string(base->second.size() - 1, '#')});
    for (std::size_t i = 0; i < base->second.size(); ++i) {
      for (const auto& [nomValeur, valeur] : valeursHostiles()) {
        // A fresh copy for each value keeps a single field hostile at a time; the others stay
        // plausible, so the request is not turned down for another field first.
        auto champs = base->second;
        champs[i] = valeur;
        cas.push_back(
            {code + " champ " + std::to_string(i) + " " + nomValeur, entete(*c) + joindre(champs)});
      }
    }
  }
  return cas;
}

// One server process serves all the tests of the suite, and what a test creates stays for the next
// ones. Tests must therefore pick names of their own and leave bob, root/cours and notes usable.
class EntreesHostiles : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The inactivity delay is cut to 2 s because several tests wait for it or measure against it:
    // their limits of 4 s and 1500 ms are chosen around this value.
    serveur_ = new ServeurProcessus("delai_inactivite=2\n");
    ASSERT_TRUE(serveur_->demarrer()) << serveur_->sortie();
    ClientTest bob, alice, admin;
    ASSERT_TRUE(bob.connecter() && bob.inscrire("bob", "pw-bob"));
    ASSERT_TRUE(alice.connecter() && alice.inscrire("alice", "pw-alice"));
    ASSERT_TRUE(ClientTest().connecter());
    ClientTest carol;
    ASSERT_TRUE(carol.connecter() && carol.inscrire("carol", "pw-carol"));
    // bob creates the group, the category and the article, so he is the user with rights on them
    // when the cases are played.
    EXPECT_EQ(bob.requete("15#mkGrp#club"), "Groupe club bien créé.");
    EXPECT_EQ(bob.requete("05#mkCat#root#cours"), "Catégorie créée.");
    // "#t" means the server now waits for a text on this connection. The upload must follow, and
    // the final reply is read apart, with suivant.
    EXPECT_EQ(bob.requete("11#mkArt#root/cours#notes"), "#t");
    bob.televerser("texte");
    EXPECT_EQ(bob.suivant(), "notes bien enregistré.");
    ASSERT_TRUE(admin.connecter() &&
                admin.identifier(wikitest::kAdmin, wikitest::kMotDePasseAdmin));
    // Puts the fixture on disk before the first case, so the data checks have saved files to read
    // from the start.
    EXPECT_EQ(admin.requete("30"), "L'enregistrement des données c'est bien déroulé.");
  }
  static void TearDownTestSuite() {
    delete serveur_;
    serveur_ = nullptr;
  }

  // Fails each test cleanly when no server object exists, instead of going through a null pointer.
  void SetUp() override { ASSERT_NE(serveur_, nullptr); }

  // The requests answered with cat's reading exchange: cat and the history's listings.
  static bool litUnTexte(const std::string& requete) {
    // Matches on the two-digit prefix, so a hostile value in the fields does not change the
    // answer. A new command that sends a text this way must be added, or echanger would leave its
    // exchange half done.
    for (const char* code : {"24", "35", "36", "37", "39", "40", "42", "43"}) {
      if (requete.starts_with(code)) return true;
    }
    return false;
  }

  // A request as the test's fixture client would: an exchange is carried on with a short
  // text or the reading signal, so the server is never left waiting.
  static void echanger(ClientTest& c, const std::string& requete) {
    // Three outcomes are possible: "#t" asks for a text, a reply made only of digits is the size
    // of a text about to be sent, and anything else ends the exchange. The replies are not judged
    // here, since any answer is acceptable; verifierApres decides.
    const std::string reponse = c.requete(requete, 3s);
    if (reponse == "#t") {
      c.televerser("abc");
      // The final reply is read before the caller closes, so the server has dealt with the upload
      // when the data is checked.
      c.suivant(3s);
    } else if (litUnTexte(requete) && !reponse.empty() &&
               reponse.find_first_not_of("0123456789") == std::string::npos) {
      c.requeteBrute("ok", 3s);
    }
  }

  // What must hold after every case.
  static void verifierApres(const std::string& cas) {
    // An ASSERT here only leaves this function. Callers must test HasFatalFailure afterwards to
    // stop their own loop.
    ClientTest nouveau;
    ASSERT_TRUE(nouveau.connecter()) << cas;
    // The request is sent without logging in, so the probe changes nothing and its expected reply
    // is the same whatever the case before it did.
    ASSERT_EQ(nouveau.requete("04#ls#root"), kPasIdentifie) << "after " << cas;
    for (const auto& probleme : robustesse::problemesDonnees(serveur_->repertoire())) {
      ADD_FAILURE() << "after " << cas << ": " << probleme;
    }
    // Covers the two levels above the working directory. A file named "evasion" directly inside it
    // is caught by problemesDonnees, which reports unknown names.
    const std::filesystem::path parent =
        std::filesystem::path(serveur_->repertoire()).parent_path();
    EXPECT_FALSE(std::filesystem::exists(parent / "evasion")) << "after " << cas;
    EXPECT_FALSE(std::filesystem::exists(parent.parent_path() / "evasion")) << "after " << cas;
  }

  // Opens its own admin connection for each save, so it depends on no client that a case may have
  // disturbed. The 20 s leave time for a tree that grows with the cases.
  static void enregistrer() {
    ClientTest admin;
    ASSERT_TRUE(admin.connecter() &&
                admin.identifier(wikitest::kAdmin, wikitest::kMotDePasseAdmin));
    EXPECT_EQ(admin.requete("30", 20s), "L'enregistrement des données c'est bien déroulé.");
  }

  static ServeurProcessus* serveur_;
};

ServeurProcessus* EntreesHostiles::serveur_ = nullptr;

TEST_F(EntreesHostiles, EveryFieldOfEveryCodeTakesHostileValues) {
  const std::vector<Cas> tous = casDeChamps();
  // Numbers the accounts h0, h1, h2 and so on: registering needs a name not yet taken, and the
  // accounts stay for the whole suite.
  int nouveaux = 0;
  std::string codePrecedent;
  for (const Cas& cas : tous) {
    // Once as the owner of the fixture, once as a new user in no group.
    for (int qui = 0; qui < 2; ++qui) {
      // A new connection for each request: a case that ends the session or leaves it in the middle
      // of an exchange does not reach the next one.
      ClientTest c;
      ASSERT_TRUE(c.connecter());
      if (qui == 0) {
        ASSERT_TRUE(c.identifier("bob", "pw-bob"));
      } else {
        ASSERT_TRUE(c.inscrire("h" + std::to_string(nouveaux++), "pw"));
      }
      echanger(c, cas.requete);
      // Closed before the check, so whatever the server does when this client leaves is under test
      // too.
      c.fermer();
      verifierApres(cas.nom + (qui == 0 ? " (bob)" : " (nouveau)"));
      if (HasFatalFailure()) return;
    }
    // The tree reaches the disk at saves: each code's names are saved before the next.
    if (cas.nom.substr(0, 2) != codePrecedent) {
      enregistrer();
      verifierApres("save after " + codePrecedent);
      codePrecedent = cas.nom.substr(0, 2);
    }
  }
  // The remaining cases of the last code are followed by no change of code, so they need this
  // save.
  enregistrer();
  verifierApres("last save");
  // Guards the generator: an empty or shortened list would otherwise let the test pass without
  // testing much.
  EXPECT_GT(tous.size(), 400u);
}

TEST_F(EntreesHostiles, RawRequestsOfEveryShape) {
  // The seed is fixed and the sequence of mt19937 is set by the standard, so the noise is the same
  // at each run and a failing case can be replayed.
  std::mt19937 hasard(1024);
  // Requests with a zero byte give their length, as a plain literal would stop at the zero:
  // "04#ls#ro", the zero and "ot/cours" make 8 + 1 + 8 = 17. The leading zero is a literal of its
  // own because "\004" would be read as one octal escape. "04#ls#" plus 1018 letters makes 1024
  // bytes.
  std::vector<Cas> cas = {
      {"0 seul", "0"},
      {"1024 octets sans zéro", std::string(1024, 'A')},
      {"1024 octets d'un code", "04#ls#" + std::string(1018, 'r')},
      {"zéro dans la requête", std::string("04#ls#ro\0ot/cours", 17)},
      {"zéro en tête", std::string("\0"
                                   "04#ls#root",
                                   11)},
      {"code seul à un chiffre", "4"},
      {"dièses seuls", std::string(1024, '#')},
      {"barres seules", "04#ls#" + std::string(1000, '/')},
  };
  for (int i = 0; i < 12; ++i) {
    // The length runs from 1 to 1024, so noise is never empty. The zeros are only placeholders,
    // overwritten just below.
    std::string bruit(1 + hasard() % 1024, '\0');
    for (char& octet : bruit) octet = static_cast<char>(hasard());
    cas.push_back({"bruit binaire " + std::to_string(i), bruit});
  }
  for (const Cas& un : cas) {
    // Each shape is sent before and after logging in, as the server may take a different path for
    // the two.
    for (bool identifie : {false, true}) {
      ClientTest c;
      ASSERT_TRUE(c.connecter());
      if (identifie) {
        ASSERT_TRUE(c.identifier("bob", "pw-bob"));
      }
      c.envoyer(un.requete);
      // Some shapes may get no reply, so the wait is short and its result ignored.
      c.recevoir(300ms);
      c.fermer();
      verifierApres(un.nom + (identifie ? " (identifié)" : ""));
      if (HasFatalFailure()) return;
    }
  }
}

TEST_F(EntreesHostiles, AnnouncedLengthsThatAreNegativeHugeOrNotNumbers) {
  // Each length is followed by the same 5-byte text "texte". 9223372036854775808 is one more than
  // a signed 64-bit integer can hold; " 12" reads as a valid number once the space is skipped.
  const std::vector<std::string> longueurs = {"-1",
                                              "-99999999999999999999",
                                              "99999999999999999999",
                                              "9223372036854775808",
                                              "abc",
                                              "",
                                              " 12",
                                              "0x10",
                                              "1e9",
                                              "67108865",
                                              "\xff\xfe",
                                              "3abc"};
  for (std::size_t i = 0; i < longueurs.size(); ++i) {
    ClientTest c;
    ASSERT_TRUE(c.connecter() && c.identifier("bob", "pw-bob"));
    const std::string nom = "long" + std::to_string(i);
    ASSERT_EQ(c.requete("11#mkArt#root/cours#" + nom, 3s), "#t") << longueurs[i];
    // A TCP stream cannot carry an empty message, so the empty length goes out as a single space.
    c.envoyer(longueurs[i].empty() ? std::string(" ") : longueurs[i]);
    // TCP keeps no message borders: without the pause, length and text could arrive in one read
    // and be taken as one.
    std::this_thread::sleep_for(50ms);
    c.envoyer("texte");
    // The upload ends at once, when the text is complete or the length refused, or after
    // the inactivity delay (2 s) when the length announced more than was sent: then
    // nothing is created and the connection ends.
    const bool attend = longueurs[i] == " 12";
    EXPECT_EQ(c.suivant(4s),
              attend ? "Délai dépassé : l'article n'a pas été créé." : nom + " bien enregistré.")
        << longueurs[i];
    if (attend) {
      // The server has closed this connection, so bob logs in again on the same object before the
      // listings below.
      EXPECT_TRUE(c.attendreFermeture());
      ASSERT_TRUE(c.connecter() && c.identifier("bob", "pw-bob"));
    }
    EXPECT_EQ(c.requete("04#ls#root/cours").find("L |"), std::string::npos) << longueurs[i];
    // The closing bracket is part of the search: without it "long1" would also be found in
    // "long10". The article must be missing exactly when the upload timed out.
    EXPECT_EQ(c.requete("04#ls#root/cours").find("| " + nom + "]") == std::string::npos, attend)
        << longueurs[i];
    verifierApres("longueur " + longueurs[i]);
    if (HasFatalFailure()) return;
  }
}

TEST_F(EntreesHostiles, ClientsThatSendNothingOrCloseInTheMiddleOfAnExchange) {
  {
    // Checked once while the silent client is still connected, then again after the block has
    // destroyed it.
    ClientTest muet;
    ASSERT_TRUE(muet.connecter());
    verifierApres("client muet");
  }
  verifierApres("client muet parti");
  struct Coupure {
    std::string nom;
    std::string requete;
    std::vector<std::string> envois;  // sent before closing
  };
  // The cuts fall at each step of an upload: before the length, after it, and after 3 of the 10
  // bytes announced. The last one leaves a read before its "ok".
  const std::vector<Coupure> coupures = {
      {"mkArt après #t", "11#mkArt#root/cours#coupe1", {}},
      {"mkArt après la longueur", "11#mkArt#root/cours#coupe2", {"10"}},
      {"mkArt au milieu du texte", "11#mkArt#root/cours#coupe3", {"10", "abc"}},
      {"mdArt après #t", "12#mdArt#root/cours#notes#notes#-a", {}},
      {"mdArt après la longueur", "12#mdArt#root/cours#notes#notes#-a", {"10"}},
      {"mdArt au milieu du texte", "12#mdArt#root/cours#notes#notes#-a", {"10", "abc"}},
      {"cat avant ok", "24#cat#root/cours#notes", {}},
  };
  for (const Coupure& coupure : coupures) {
    {
      ClientTest c;
      ASSERT_TRUE(c.connecter() && c.identifier("bob", "pw-bob"));
      // Waiting for the first reply makes sure the server has entered the exchange before the
      // client vanishes at the end of the block.
      c.requete(coupure.requete, 3s);
      for (const auto& envoi : coupure.envois) {
        c.envoyer(envoi);
        std::this_thread::sleep_for(50ms);
      }
    }
    // The edit lock is released at once: a rights change on the article does not wait.
    ClientTest autre;
    ASSERT_TRUE(autre.connecter() && autre.identifier("bob", "pw-bob"));
    const auto debut = std::chrono::steady_clock::now();
    EXPECT_EQ(autre.requete("14#mdArtD#root/cours#notes#1#1#1#1#1#1#1#1#1", 5s),
              "Article modifiée.")
        << coupure.nom;
    // The bound is below the 2 s inactivity delay, so a lock freed only by that delay fails here.
    // The 5 s given to the request let a late reply be seen as late, not as missing.
    EXPECT_LT(std::chrono::steady_clock::now() - debut, 1500ms) << coupure.nom;
    verifierApres(coupure.nom);
    if (HasFatalFailure()) return;
  }
}

// Opens a TCP connection to the server without waiting for anything.
int ouvrirConnexion() {
  // Returns a descriptor the caller must close, or -1. Close-on-exec keeps it out of any program
  // started later, which would otherwise hold the connection open.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_port = htons(12241);
  adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST_F(EntreesHostiles, HundredAndFiftyConnectionsAtOnce) {
  // Each thread writes its own element of a vector that no longer changes size, and all are joined
  // before it is read, so no lock is needed. -1 stands for a failed connection.
  std::vector<int> connexions(150, -1);
  std::vector<std::thread> threads;
  for (int i = 0; i < 150; ++i) {
    threads.emplace_back(
        [&connexions, i] { connexions[static_cast<std::size_t>(i)] = ouvrirConnexion(); });
  }
  for (auto& t : threads) t.join();
  // Refused connections are told at once; the others hear nothing.
  std::this_thread::sleep_for(2s);
  int ouvertes = 0, refusees = 0;
  for (int fd : connexions) {
    if (fd < 0) continue;
    ++ouvertes;
    char tampon[256];
    // Without MSG_DONTWAIT the first accepted connection, to which the server says nothing, would
    // block the loop.
    const ssize_t n = ::recv(fd, tampon, sizeof tampon, MSG_DONTWAIT);
    if (n > 0 && std::string(tampon, static_cast<std::size_t>(n)) == kComplet) ++refusees;
  }
  EXPECT_EQ(ouvertes, 150);
  // 150 connections less 50 refusals: the server holds 100 at once, the count reused below.
  EXPECT_EQ(refusees, 50);
  for (int fd : connexions) {
    if (fd >= 0) ::close(fd);
  }
  // The slots come free again: 100 new connections are served. The server frees a slot
  // some time after its client closed (longer on a busy machine): a connection told the
  // server is full is tried again until a deadline.
  const auto servie = [](ClientTest& c) {
    const auto limite = std::chrono::steady_clock::now() + 15s;
    for (;;) {
      if (!c.connecter()) return std::string("<pas de connexion>");
      std::string reponse = c.requete("03", 5s);
      // The refusal comes as a notice and not as the reply to "03", so the notices decide whether
      // to retry. They are cleared before the next attempt, or the old refusal would be taken for
      // a new one.
      const bool complet = !c.notices().empty() && c.notices().back() == kComplet;
      if (!complet || std::chrono::steady_clock::now() > limite) return reponse;
      c.fermer();
      c.notices().clear();
      std::this_thread::sleep_for(20ms);
    }
  };
  // The clients are kept alive together so that all 100 places are taken at the same time;
  // destroying each after its check would only prove that one place is free.
  std::vector<std::unique_ptr<ClientTest>> encore;
  for (int i = 0; i < 100; ++i) {
    encore.push_back(std::make_unique<ClientTest>());
    ASSERT_EQ(servie(*encore.back()), kPasIdentifie) << i;
  }
  encore.clear();
  {
    ClientTest apres;
    ASSERT_EQ(servie(apres), kPasIdentifie);
  }
  verifierApres("150 connexions");
}

}  // namespace
