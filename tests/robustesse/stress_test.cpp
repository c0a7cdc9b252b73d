// Load under the sanitizers: 100 clients send random mixes of every command, exchanges
// included (some drop in the middle), to an in-process server on real TCP for 60 seconds
// (WIKI_STRESS_SECONDES changes it). Afterwards the tree and the group tree satisfy their
// invariants, every slot is free, the data files parse, and the process's descriptors and
// threads are back to their idle counts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "accounts/groupe.h"
#include "accounts/hierarchieutilisateur.h"
#include "accounts/utilisateur.h"
#include "documents/categorie.h"
#include "documents/hierarchiedoc.h"
#include "server/wiki.h"
#include "tests/harness/charge.h"
#include "tests/harness/clienttest.h"
#include "tests/harness/repertoiretest.h"
#include "tests/harness/serveurprocessus.h"
#include "tests/harness/wikitest.h"
#include "tests/robustesse/verificationsdonnees.h"

namespace {

using namespace std::chrono_literals;
using wikitest::ClientTest;

constexpr int kClients = 100;
// A small pool for a hundred clients that draw a new name at each connection, so several of them
// often use the same account at once.
constexpr int kUtilisateurs = 150;

// Shared by all the client threads without a lock, hence the atomics.
struct Compteurs {
  std::atomic<long> requetes{0};
  // Counted when an exchange begins, so the abandoned ones are included.
  std::atomic<long> echanges{0};
  std::atomic<long> abandons{0};
  // Replies awaited in vain: a reply read together with a notice in one read is taken
  // for the notice. A request that really hangs leaves a slot taken or a node locked,
  // which the checks at the end see.
  std::atomic<long> sansReponse{0};
};

// Each client owns one, so drawing needs no lock and a given seed repeats the same series of
// choices.
class Tirage {
 public:
  explicit Tirage(unsigned graine) : hasard_(graine) {}
  // Gives 0 to n - 1; n must be positive, as it is the divisor.
  int entre(int n) { return static_cast<int>(hasard_() % static_cast<unsigned>(n)); }
  // chance(15) holds for the draws 0 to 14 out of 0 to 99; chance(0) never holds and chance(100)
  // always does.
  bool chance(int pourcent) { return entre(100) < pourcent; }
  // Callers pass small ranges, so that requests from different clients meet on the same names:
  // un("a", 4) gives one of a0 to a3.
  std::string un(const char* prefixe, int n) { return prefixe + std::to_string(entre(n)); }
  std::string utilisateur() { return un("u", kUtilisateurs); }
  // Root half of the time, otherwise one of root/c0 to root/c3, which may not exist at that
  // moment.
  std::string categorie() { return chance(50) ? "root" : "root/" + un("c", 4); }
  // Nine flags, each 1 with a 70 % chance. The string starts with "#", so callers append it
  // directly to a name: "c2" becomes "c2#1#0#1" and so on.
  std::string drapeaux() {
    std::string d;
    for (int i = 0; i < 9; ++i) d += chance(70) ? "#1" : "#0";
    return d;
  }

 private:
  std::mt19937 hasard_;
};

// One request of the mix, chosen at random among every command.
std::string requeteAuHasard(Tirage& t, bool administrateur) {
  if (administrateur) {
    // Four draws in five give an administrator's request; the fifth leaves this switch and takes
    // one from the common mix below.
    switch (t.entre(5)) {
      case 0:
        return "30";
      case 1:
        return "32";
      case 2:
        return "33#deban#" + t.categorie() + "#" + t.un("a", 4);
      case 3:
        return "34#deban#" + t.utilisateur();
      default:
        break;
    }
  }
  // Creating an article and reading one have two cases each, which makes them twice as frequent as
  // the others. Only 29 reaches the default, where requests 27 and 28 share it evenly.
  switch (t.entre(30)) {
    case 0:
      return "03";
    case 1:
      return "04#ls#" + t.categorie();
    case 2:
      return "05#mkCat#" + t.categorie() + "#" + t.un("c", 4);
    case 3:
      return "06#mdCatD#root#" + t.un("c", 4) + t.drapeaux();
    case 4:
      return "07#mdCat#root#" + t.un("c", 4) + "#" + t.un("c", 4);
    case 5:
      return "08#find#" + t.categorie() + "#" + t.un("a", 4);
    case 6:
      return "09#findR#root#" + t.un("a", 4);
    case 7:
      return "10#rmCat#" + t.categorie() + "#" + t.un("c", 4);
    case 8:
    case 9:
      return "11#mkArt#" + t.categorie() + "#" + t.un("a", 4);
    case 10:
      return "12#mdArt#" + t.categorie() + "#" + t.un("a", 4) + "#" + t.un("a", 4) + "#-a";
    case 11:
      return "12#mdArt#" + t.categorie() + "#" + t.un("a", 4) + "#" + t.un("a", 4);
    case 12:
      return "13#rmArt#" + t.categorie() + "#" + t.un("a", 4);
    case 13:
      return "14#mdArtD#" + t.categorie() + "#" + t.un("a", 4) + t.drapeaux();
    case 14:
      return "15#mkGrp#" + t.un("g", 5);
    case 15:
      return "16#rmGrp#" + t.un("g", 5);
    case 16:
      return "17";
    case 17:
      return "18#mdGrp#" + t.un("g", 5) + "#" + t.un("g", 5);
    case 18:
      return "19#rjGrp#" + t.un("g", 5);
    case 19:
      return "20";
    case 20:
      return "21#accepter#" + t.utilisateur();
    case 21:
      return "22#msg#" + t.utilisateur() + "#bonjour";
    case 22:
      return "23#lsd#" + t.categorie();
    case 23:
    case 24:
      return "24#cat#" + t.categorie() + "#" + t.un("a", 4);
    case 25:
      return "25";
    case 26:
      return "26#uQuitGrp#" + t.utilisateur();
    case 27:
      return "29#bannir#" + t.utilisateur();
    case 28:
      return "31#bannir#" + t.categorie() + "#" + t.un("a", 4);
    default:
      return t.chance(50) ? "27" : "28";
  }
}

// Tells the length that opens a reading exchange from a refusal in words; an empty reply is not a
// number.
bool estNombre(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// One client: connections one after the other until the deadline, each identified (or
// not, now and then), a run of requests, then a close or a drop.
void client(int numero, std::chrono::steady_clock::time_point fin, Compteurs& compteurs) {
  // Gives each client its own seed, 17 for client 0 and 7936 for client 1, so their series differ
  // from one another but not from run to run.
  Tirage t(static_cast<unsigned>(numero) * 7919u + 17u);
  while (std::chrono::steady_clock::now() < fin) {
    ClientTest c;
    // A failed attempt is simply tried again until the deadline.
    if (!c.connecter(12241, 2s)) continue;
    const bool administrateur = numero == 0;
    if (administrateur) {
      if (!c.identifier(wikitest::kAdmin, wikitest::kMotDePasseAdmin)) continue;
    } else if (t.chance(3)) {
      c.requete("04#ls#root", 10s);  // not identified
      ++compteurs.requetes;
      continue;
    } else {
      const std::string nom = t.utilisateur();
      // Either code may be refused, identification for a name not yet registered or registration
      // for one already taken. The reply is not examined, so the run of requests follows in either
      // case.
      const std::string code = t.chance(50) ? "00#" : "01#";
      c.requete(code + nom + "#" + wikitest::digest("pw"), 10s);
    }
    ++compteurs.requetes;
    // From 5 to 34 requests, fewer if the deadline comes first.
    const int longueur = 5 + t.entre(30);
    for (int i = 0; i < longueur && std::chrono::steady_clock::now() < fin; ++i) {
      const std::string requete = requeteAuHasard(t, administrateur);
      // The refusals of 27 and 28 are notices ("99#"): taken as they come.
      const bool notice = requete == "27" || requete == "28";
      const std::string reponse = notice ? c.requeteBrute(requete, 20s) : c.requete(requete, 20s);
      ++compteurs.requetes;
      if (reponse == "<délai>") ++compteurs.sansReponse;
      // The server has ended the connection; the outer loop opens another.
      if (reponse == "<fermé>") break;
      // The server now expects a text, so the client must either upload one or leave before
      // sending any ordinary request.
      if (reponse == "#t") {
        ++compteurs.echanges;
        if (t.chance(15)) {  // drops in the middle of the upload
          // Half of the drops first send a request where the text is expected.
          if (t.chance(50)) c.envoyer("20");
          ++compteurs.abandons;
          c.fermer();
          break;
        }
        // From 0 to 2999 characters. Empty articles can therefore exist, which is why a length of
        // "0" is handled apart when reading.
        c.televerser(std::string(static_cast<std::size_t>(t.entre(3000)), 'x'));
        if (c.suivant(20s) == "<délai>") ++compteurs.sansReponse;
      } else if (requete.starts_with("24") && estNombre(reponse)) {
        ++compteurs.echanges;
        if (t.chance(15)) {  // drops before the text
          ++compteurs.abandons;
          c.fermer();
          break;
        }
        // An empty text is an empty send: nothing to wait for.
        if (c.requeteBrute("ok", reponse == "0" ? 100ms : 20s) == "<délai>" && reponse != "0") {
          ++compteurs.sansReponse;
        }
      }
    }
    // About half of the connections still open send "86" before closing and the others just close,
    // so both ways of ending are exercised.
    if (c.estConnecte() && t.chance(50)) c.envoyer("86");
  }
}

// --- Invariants ----------------------------------------------------------------------

void verifierCategorie(const Categorie& c, const std::set<std::string>& bannis,
                       std::set<std::string>& marques) {
  // New for each call, so names must be unique within one category only: root/c0/a1 and root/c1/a1
  // may coexist. marques, by contrast, is filled across the whole recursion.
  std::set<std::string> noms;
  for (const auto& e : c.getElements()) {
    EXPECT_EQ(e->getParent(), &c) << e->absoluteAdresse();
    EXPECT_TRUE(noms.insert(e->getNom()).second) << "two elements named " << e->absoluteAdresse();
    // Run when all clients have gone, so a lock still held belongs to a request or an exchange
    // that did not release it.
    EXPECT_FALSE(e->estLock()) << "still locked: " << e->absoluteAdresse();
    if (e->estCategorie()) {
      EXPECT_EQ(e->getType(), "+") << e->absoluteAdresse();
      verifierCategorie(dynamic_cast<const Categorie&>(*e), bannis, marques);
    } else {
      EXPECT_TRUE(e->getType() == "a" || e->getType() == "b") << e->absoluteAdresse();
      // Type "b" marks a denounced article; its path is collected for comparison with the waiting
      // list.
      if (e->getType() == "b") marques.insert(e->absoluteAdresse());
    }
  }
}

void verifierArbre(HierarchieDoc& h) {
  const std::vector<std::string> liste = h.getTextesEnAttenteBannis();
  // Copying the list into a set drops repeated paths, so a difference in size reveals a duplicate.
  // Comparing the sets at the end then works both ways: a marked article not listed and a listed
  // path not marked both fail.
  const std::set<std::string> bannis(liste.begin(), liste.end());
  EXPECT_EQ(bannis.size(), liste.size()) << "a path listed twice";
  std::set<std::string> marques;
  verifierCategorie(*h.getCategorieRoot(), bannis, marques);
  EXPECT_EQ(marques, bannis) << "denounced articles and the list differ";
}

void verifierGroupes(HierarchieUtilisateur& h) {
  Groupe* root = h.getGroupeRoot();
  Groupe* bannis = h.getGroupeBannis();
  Utilisateur* admin = h.getAdmin();
  EXPECT_EQ(root->getProprietaire(), admin);
  EXPECT_EQ(bannis->getProprietaire(), admin);
  // Shared by the two passes below, so an account found under both root and the banned group is
  // reported as a duplicate.
  std::set<std::string> noms;
  auto verifierUtilisateur = [&](Utilisateur* u) {
    if (u == admin) return;
    EXPECT_TRUE(noms.insert(u->getNom()).second) << "two accounts named " << u->getNom();
    Groupe* g = u->getGroupe();
    // A fatal assertion leaves the lambda alone, so the remaining accounts are still checked.
    ASSERT_NE(g, nullptr) << u->getNom();
    // Either link is accepted: the user owns the group or is among its members.
    EXPECT_TRUE(g->getProprietaire() == u || g->appartient(u))
        << u->getNom() << " not in its group";
    EXPECT_EQ(h.estUtilisateur(u->getNom()), u) << u->getNom();
    // A pending request is held on both sides; the group the user points to must have that user in
    // its own waiting list.
    if (Groupe* attente = u->estEnAttentePourRejoindreGroupe()) {
      const auto& liste = attente->tousMesUtilisateursEnAttente();
      EXPECT_NE(std::find(liste.begin(), liste.end(), u), liste.end()) << u->getNom();
    }
  };
  for (Utilisateur* u : root->tousMesUtilisateursRecursif()) verifierUtilisateur(u);
  for (Utilisateur* u : bannis->tousMesUtilisateursRecursif()) verifierUtilisateur(u);
  std::set<std::string> nomsGroupes;
  for (Groupe* g : root->tousMesGroupesRecursif()) {
    EXPECT_EQ(g->getParent(), root) << "a group inside a group: " << g->getNom();
    EXPECT_TRUE(nomsGroupes.insert(g->getNom()).second) << "two groups named " << g->getNom();
    // A group without an owner is accepted. When there is one, that user's own group must be this
    // one.
    if (Utilisateur* p = g->getProprietaire()) {
      EXPECT_EQ(p->getGroupe(), g) << g->getNom();
    }
  }
}

class Stress : public wikitest::RepertoireTest {};

TEST_F(Stress, HundredClientsSendRandomMixesOfEveryCommand) {
  // A minute of load on the reference machine, shorter on fewer cores.
  int secondes = wikitest::repetitions(60, 10);
  // A value that is not a number reads as 0 and leaves the default duration in place.
  if (const char* s = std::getenv("WIKI_STRESS_SECONDES"); s != nullptr && std::atoi(s) > 0) {
    secondes = std::atoi(s);
  }
  ecrire("infos_serveur",
         "utilisateurs#admin#" + wikitest::digest("secret") + "##0\nutilisateurs\nBannis\n");
  ecrire("parametres", "adresse_diffusion=127.255.255.255\ndelai_inactivite=3\n");
  // The console traces every reply: silenced for the run.
  std::fflush(stdout);
  // Keeps the real output so it can be put back at the end. It is opened before the idle count, so
  // it does not disturb the later comparison of descriptors.
  const int console = ::dup(STDOUT_FILENO);
  const int journal = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(journal, 0);
  ::dup2(journal, STDOUT_FILENO);
  ::close(journal);
  auto wiki = std::make_unique<wikitest::WikiTest>();
  // Exec occupies this thread until the server is stopped at the end of the test.
  std::thread accepteur([&wiki] { wiki->Exec(); });
  {
    // Lazily made pieces (the message queue, the announce, a reading connection of
    // wiki.db, which a length read as a request "40..." may open) exist before the idle
    // count.
    ClientTest c;
    ASSERT_TRUE(c.connecter());
    ASSERT_TRUE(c.inscrire("u0", "pw"));
    c.requete("22#msg#u0#essai");
    c.requete("40#chercher#root#essai");
  }
  wiki->attendreToutesPlacesLibres();
  std::this_thread::sleep_for(200ms);
  // Taken once the warm-up client is gone and its slot is free. The counts after the load must
  // match these exactly.
  const int descripteurs = robustesse::descripteursOuverts();
  const int threads = robustesse::threadsActifs();

  Compteurs compteurs;
  const auto debut = std::chrono::steady_clock::now();
  const auto fin = debut + std::chrono::seconds(secondes);
  std::vector<std::thread> clients;
  // std::thread copies its arguments, so std::ref is what makes all clients update the same
  // counters. Index 0 becomes the administrator.
  for (int i = 0; i < kClients; ++i) clients.emplace_back(client, i, fin, std::ref(compteurs));
  for (auto& t : clients) t.join();
  const double duree =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - debut).count();

  // Every slot comes free, the threads end and the descriptors close.
  const auto limite = std::chrono::steady_clock::now() + 30s;
  // This wait and the next one share a single limit of 30 seconds; time spent on the slots is
  // taken from the threads and descriptors.
  bool libres = false;
  while (!libres && std::chrono::steady_clock::now() < limite) {
    libres = true;
    // A slot is free when its socket is 0. All of them are scanned again on each turn.
    for (int slot = 0; slot < Wiki::kNombrePlaces; ++slot)
      libres = libres && wiki->getSocket(slot) == 0;
    if (!libres) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(libres) << "slots still taken";
  while ((robustesse::threadsActifs() != threads ||
          robustesse::descripteursOuverts() != descripteurs) &&
         std::chrono::steady_clock::now() < limite) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(robustesse::threadsActifs(), threads);
  EXPECT_EQ(robustesse::descripteursOuverts(), descripteurs);
  {
    // Holds the server's lock exclusively while the structures are read, since the server is still
    // running. The block gives it back before the administrator connects below.
    VerrouExclusif verrou(wiki->verrouServeur());
    verifierArbre(*wiki->getHierarchieDoc());
    verifierGroupes(*wiki->getHierarchieUtilisateur());
  }
  {
    ClientTest admin;
    ASSERT_TRUE(admin.connecter());
    ASSERT_TRUE(admin.identifier(wikitest::kAdmin, wikitest::kMotDePasseAdmin));
    // Writes out the state the load left in memory, so that the file check below judges that
    // state.
    EXPECT_EQ(admin.requete("30", 60s), "L'enregistrement des données c'est bien déroulé.");
  }
  for (const auto& probleme : robustesse::problemesDonnees(repertoire())) ADD_FAILURE() << probleme;
  // The order matters: the accepting thread uses the object through the captured pointer, so it
  // must have been stopped and joined before the object is destroyed.
  wiki->arreter();
  accepteur.join();
  wiki.reset();
  // Done while the output still goes to /dev/null, so that buffered traces are dropped there and
  // do not reach the restored console.
  std::fflush(stdout);
  ::dup2(console, STDOUT_FILENO);
  ::close(console);

  std::cout << "stress : " << compteurs.requetes << " requêtes de " << kClients << " clients en "
            << duree << " s, " << compteurs.echanges << " échanges dont " << compteurs.abandons
            << " abandonnés, " << compteurs.sansReponse << " sans réponse" << std::endl;
  RecordProperty("requetes", std::to_string(compteurs.requetes.load()));
  // A floor that keeps a run in which hardly any client got through from passing.
  EXPECT_GT(compteurs.requetes, 1000);
}

}  // namespace
