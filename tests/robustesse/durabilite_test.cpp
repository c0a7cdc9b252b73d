// Durable changes through the real binary: 20 clients make every kind of document change
// (creations with texts, text edits, renames, removals, rights, denunciations), register
// and create groups, while the administrator saves; the server is killed at random
// instants, some during saves. After each restart every confirmed change is there, no
// refused or unanswered one beyond the single change each client had in flight, nothing
// doubled, every file parses. WIKI_TUERIES sets the number of kills (50 by default).
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/mutex.h"
#include "tests/harness/aidesprotocole.h"
#include "tests/harness/clienttest.h"
#include "tests/harness/espaces.h"
#include "tests/harness/repertoiretest.h"
#include "tests/harness/serveurprocessus.h"
#include "tests/robustesse/verificationsdonnees.h"

namespace {

using namespace std::chrono_literals;
using wikitest::ClientTest;
using wikitest::digest;
using wikitest::ServeurProcessus;

constexpr int kClients = 20;
constexpr const char* kDroitsNeufs = "111111111";

struct Noeud {
  bool categorie = false;
  std::string texte;
  std::string droits = kDroitsNeufs;
  bool denonce = false;
};
// A client's category of one round: paths relative to it ("a3", "s1", "s1/a4").
using Modele = std::map<std::string, Noeud>;

std::string decrire(const Modele& m) {
  std::string texte;
  for (const auto& [chemin, n] : m) {
    texte += chemin +
             (n.categorie ? " +"
              : n.denonce ? " b"
                          : " a") +
             " " + n.droits + " <" + n.texte + ">\n";
  }
  return texte;
}

// What the server holds below `chemin` (a category), in the form of decrire; "<absent>"
// when the category is not there, "<erreur>" when a reply cannot be read.
std::string lireServeur(ClientTest& c, const std::string& chemin, const std::string& prefixe,
                        Modele& lu) {
  const std::string reponse = c.requete("23#lsd#" + chemin);
  if (reponse.find(" : Droits :\n") == std::string::npos) return "<absent>";
  std::istringstream lignes(reponse);
  std::string ligne;
  std::getline(lignes, ligne);
  std::getline(lignes, ligne);
  while (std::getline(lignes, ligne)) {
    // "     [a | owner | name | 1 | 1 | ... ]"
    const std::size_t debut = ligne.find('[');
    const std::size_t fin = ligne.rfind(']');
    if (debut == std::string::npos || fin == std::string::npos) return "<erreur>";
    std::vector<std::string> champs;
    std::string champ;
    std::istringstream morceaux(ligne.substr(debut + 1, fin - debut - 1));
    while (std::getline(morceaux, champ, '|')) {
      champ.erase(0, champ.find_first_not_of(' '));
      champ.erase(champ.find_last_not_of(' ') + 1);
      champs.push_back(champ);
    }
    if (champs.size() != 12) return "<erreur>";
    Noeud n;
    n.categorie = champs[0] == "+";
    n.denonce = champs[0] == "b";
    n.droits.clear();
    for (std::size_t i = 3; i < 12; ++i) n.droits += champs[i];
    const std::string nom = champs[2];
    if (lu.count(prefixe + nom) != 0) return "<doublon " + prefixe + nom + ">";
    if (n.categorie) {
      lu[prefixe + nom] = n;
      if (lireServeur(c, chemin + "/" + nom, prefixe + nom + "/", lu) != "") return "<erreur>";
    } else {
      n.texte = wikitest::lire(c, chemin, nom);
      lu[prefixe + nom] = n;
    }
  }
  return "";
}

// One client: its user, and for each round the model of its category, with the change
// that was in flight when the server died (before and after it).
struct Client {
  std::string nom;
  bool inscrit = false;
  bool groupe = false;
  std::map<int, Modele> confirmes;
  std::map<int, Modele> siEnCours;  // the model had the last change gone through
  std::map<int, bool> categorieIncertaine;
  int suivant = 0;
};

std::string categorieDe(const Client& c, int tour) {
  return "root/" + c.nom + "r" + std::to_string(tour);
}

bool estCoupure(const std::string& reponse) {
  return reponse == "<fermé>" || reponse == "<délai>" || reponse.empty();
}

// Makes random changes in the client's category of this round until `fin` or an
// answer that does not come; false on a refusal that the model did not expect.
bool travailler(Client& client, int tour, const std::atomic<bool>& fin, std::mt19937 alea,
                std::string& echec) {
  ClientTest c;
  if (!c.connecter(12241, 5s)) return true;
  const std::string motDePasse = "pw-" + client.nom;
  if (!client.inscrit) {
    // A registration whose reply was lost may have gone through: then identify.
    const std::string r = c.requete("01#" + client.nom + "#" + digest(motDePasse), 3s);
    if (estCoupure(r)) return true;
    if (r != "troot") {
      // The identification that follows may be cut by a kill too (it derives the
      // password's hash, which takes a while).
      const std::string i = c.requete("00#" + client.nom + "#" + digest(motDePasse), 3s);
      if (estCoupure(i)) return true;
      if (!i.starts_with("troot")) {
        echec = "inscription: " + r + ", identification: " + i;
        return false;
      }
    }
    client.inscrit = true;
  } else if (!c.identifier(client.nom, motDePasse)) {
    return true;
  }
  const std::string categorie = categorieDe(client, tour);
  {
    client.categorieIncertaine[tour] = true;
    const std::string r = c.requete("05#mkCat#root#" + client.nom + "r" + std::to_string(tour), 3s);
    if (r != "Catégorie créée.") return estCoupure(r) || (echec = "mkCat: " + r, false);
    client.categorieIncertaine[tour] = false;
  }
  Modele& m = client.confirmes[tour];
  if (!client.groupe) {
    const std::string g = "g" + client.nom;
    const std::string r = c.requete("15#mkGrp#" + g, 3s);
    if (estCoupure(r)) return true;
    // A creation whose reply was lost may have gone through.
    // Its name is this client's alone: an existing group of that name is that creation.
    if (r != "Groupe " + g + " bien créé." && !r.starts_with("Vous êtes déjà le propriétaire") &&
        r != "Ce groupe existe déjà veuillez changer de nom.") {
      echec = "mkGrp: " + r;
      return false;
    }
    client.groupe = true;
  }
  while (!fin.load()) {
    std::vector<std::string> articles, categories{""};
    for (const auto& [chemin, n] : m) (n.categorie ? categories : articles).push_back(chemin);
    const auto choisir = [&](const std::vector<std::string>& v) { return v[alea() % v.size()]; };
    const auto parentDe = [](const std::string& p) {
      const std::size_t b = p.rfind('/');
      return b == std::string::npos ? std::string() : p.substr(0, b);
    };
    const auto nomDe = [](const std::string& p) { return p.substr(p.rfind('/') + 1); };
    const auto absolu = [&](const std::string& p) {
      return p.empty() ? categorie : categorie + "/" + p;
    };
    Modele apres = m;
    std::string requete, attendu, attenduFinal, texte, present;
    bool televersement = false, edition = false;
    const int sorte = static_cast<int>(alea() % 10);
    const std::string nouveau = (sorte % 2 ? "a" : "s") + std::to_string(++client.suivant);
    if (sorte <= 1 || articles.empty()) {  // an article with its text
      const std::string parent = choisir(categories);
      const std::string p = parent.empty() ? "a" + std::to_string(client.suivant)
                                           : parent + "/a" + std::to_string(client.suivant);
      texte = "texte " + std::to_string(alea());
      requete = "11#mkArt#" + absolu(parent) + "#" + nomDe(p);
      attendu = "#t";
      attenduFinal = nomDe(p) + " bien enregistré.";
      televersement = true;
      apres[p] = Noeud{false, texte};
    } else if (sorte == 2) {  // a text edit
      const std::string a = choisir(articles);
      texte = "édité " + std::to_string(alea());
      requete = "12#mdArt#" + absolu(parentDe(a)) + "#" + nomDe(a) + "#" + nomDe(a);
      present = m[a].texte;
      attendu = "#t" + std::to_string(present.size());
      attenduFinal = nomDe(a) + " bien modifié.";
      edition = true;
      apres[a].texte = texte;
    } else if (sorte == 3) {  // an article's rename (its denunciation follows it)
      const std::string a = choisir(articles);
      const std::string p = parentDe(a).empty() ? nouveau : parentDe(a) + "/" + nouveau;
      requete = "12#mdArt#" + absolu(parentDe(a)) + "#" + nomDe(a) + "#" + nouveau;
      attendu = "#t";
      attenduFinal = nouveau + " bien modifié.";
      apres[p] = apres[a];
      apres.erase(a);
    } else if (sorte == 4) {  // rights
      const std::string a = choisir(articles);
      std::string drapeaux;
      for (int i = 0; i < 9; ++i) drapeaux += alea() % 2 ? "1" : "0";
      drapeaux[0] = drapeaux[1] = drapeaux[2] = '1';  // the owner keeps every right
      requete = "14#mdArtD#" + absolu(parentDe(a)) + "#" + nomDe(a);
      for (char f : drapeaux) requete += std::string("#") + f;
      attendu = "Article modifiée.";
      apres[a].droits = drapeaux;
    } else if (sorte == 5 && categories.size() < 4) {  // a category
      requete = "05#mkCat#" + categorie + "#" + nouveau;
      attendu = "Catégorie créée.";
      apres[nouveau] = Noeud{true, ""};
    } else if (sorte == 6 && categories.size() > 1) {  // a category's rename, with its content
      const std::string s = categories[1 + alea() % (categories.size() - 1)];
      requete = "07#mdCat#" + categorie + "#" + s + "#" + nouveau;
      attendu = "Catégorie modifiée.";
      Modele renomme;
      for (const auto& [chemin, n] : apres) {
        if (chemin == s || chemin.starts_with(s + "/")) {
          renomme[nouveau + chemin.substr(s.size())] = n;
        } else {
          renomme[chemin] = n;
        }
      }
      apres = renomme;
    } else if (sorte == 7) {  // an article's removal
      const std::string a = choisir(articles);
      requete = "13#rmArt#" + absolu(parentDe(a)) + "#" + nomDe(a);
      attendu = nomDe(a) + " est bien supprimé";
      apres.erase(a);
    } else if (sorte == 8 && categories.size() > 1) {  // a category's removal
      const std::string s = categories[1 + alea() % (categories.size() - 1)];
      requete = "10#rmCat#" + categorie + "#" + s;
      attendu = s + " est bien supprimé";
      for (auto it = apres.begin(); it != apres.end();) {
        it = it->first == s || it->first.starts_with(s + "/") ? apres.erase(it) : std::next(it);
      }
    } else {  // a denunciation
      const std::string a = choisir(articles);
      if (m[a].denonce) continue;
      requete = "31#bannir#" + absolu(parentDe(a)) + "#" + nomDe(a);
      attendu = "Vous avez demandé à bannir " + nomDe(a) + " des articles.";
      apres[a].denonce = true;
    }
    client.siEnCours[tour] = apres;
    std::string r;
    if (edition) {
      // The length may come glued to the invitation; then the present text, the upload.
      c.envoyer(requete);
      r = wikitest::recevoirAuMoins(c, attendu.size(), 3s);
      if (r == attendu) {
        c.envoyer("ok");
        r = wikitest::recevoirAuMoins(c, present.size(), 3s);
        if (r != present)
          return estCoupure(r) || r.find("<") != std::string::npos ||
                 (echec = "texte présent: " + r, false);
        if (!c.televerser(texte)) return true;
        r = c.suivant(3s);
        attendu = attenduFinal;
      }
    } else if (televersement) {
      r = c.requete(requete, 3s);
      if (r == attendu) {
        if (!c.televerser(texte)) return true;
        r = c.suivant(3s);
        attendu = attenduFinal;
      }
    } else if (!attenduFinal.empty()) {
      // The invitation and the final reply, maybe in one read.
      c.envoyer(requete);
      attendu += attenduFinal;
      r = wikitest::recevoirAuMoins(c, attendu.size(), 3s);
    } else {
      r = c.requete(requete, 3s);
    }
    if (r != attendu) {
      if (estCoupure(r) || r.find("<fermé>") != std::string::npos ||
          r.find("<délai>") != std::string::npos) {
        return true;
      }
      echec = requete + " -> " + r + " (attendu " + attendu + ")";
      return false;
    }
    m = apres;
    client.siEnCours.erase(tour);
  }
  return true;
}

TEST(Durabilite, KillsAtRandomInstantsKeepEveryConfirmedChangeAndNoOther) {
  const char* variable = std::getenv("WIKI_TUERIES");
  const int tueries = variable != nullptr ? std::max(1, std::atoi(variable)) : 50;
  const std::string repertoire = wikitest::creerRepertoireTemporaire();
  std::vector<Client> clients(kClients);
  for (int t = 0; t < kClients; ++t) clients[t].nom = "u" + std::to_string(t);
  std::mt19937 hasard(17);
  int pendantSauvegarde = 0;
  int survecus = 0;
  for (int tour = 0; tour <= tueries; ++tour) {
    SCOPED_TRACE("tour " + std::to_string(tour));
    wikitest::changerDeReseau();
    ServeurProcessus serveur("", repertoire);
    ASSERT_TRUE(serveur.demarrer(tour == 0 ? wikitest::kReponsesPremierDemarrage : ""))
        << serveur.sortie();
    // What the last round confirmed, and one older round, for every client.
    if (tour > 0) {
      for (auto& client : clients) {
        ClientTest c;
        ASSERT_TRUE(c.connecter());
        if (!client.inscrit) continue;
        ASSERT_TRUE(c.identifier(client.nom, "pw-" + client.nom)) << client.nom;
        std::set<int> tours{tour - 1, static_cast<int>(hasard() % tour)};
        if (tour == tueries) {
          for (int t = 0; t < tour; ++t) tours.insert(t);
        }
        for (int t : tours) {
          Modele lu;
          const std::string etat = lireServeur(c, categorieDe(client, t), "", lu);
          const std::string vu = etat.empty() ? decrire(lu) : etat;
          const bool incertaine = client.categorieIncertaine[t];
          const bool cree = client.confirmes.count(t) != 0;
          const auto enCours = client.siEnCours.find(t);
          bool accepte;
          if (incertaine) {
            accepte = etat == "<absent>" || vu.empty();  // made or not, but empty
          } else if (!cree) {
            accepte = etat == "<absent>";
          } else {
            accepte = vu == decrire(client.confirmes[t]) ||
                      (enCours != client.siEnCours.end() && vu == decrire(enCours->second));
          }
          EXPECT_TRUE(accepte) << client.nom << " tour " << t << "\nvu:\n"
                               << vu << "attendu:\n"
                               << (cree ? decrire(client.confirmes[t]) : "<absent>\n")
                               << (enCours != client.siEnCours.end()
                                       ? "ou:\n" + decrire(enCours->second)
                                       : std::string())
                               << "console:\n"
                               << serveur.sortie();
          if (accepte && etat == "<absent>") {
            client.confirmes.erase(t);
            client.categorieIncertaine.erase(t);
          }
          // From now on the server's state is the one to keep.
          if (accepte && etat.empty()) {
            client.confirmes[t] = lu;
            client.categorieIncertaine.erase(t);
            client.siEnCours.erase(t);
          }
        }
      }
      {
        ClientTest c;
        ASSERT_TRUE(c.connecter());
        ASSERT_TRUE(c.identifier(wikitest::kAdmin, wikitest::kMotDePasseAdmin));
        const std::string groupes = c.requete("17");
        for (const auto& client : clients) {
          if (client.groupe) {
            EXPECT_EQ(groupes.find("[g" + client.nom + "]"),
                      groupes.rfind("[g" + client.nom + "]"));
            EXPECT_NE(groupes.find("[g" + client.nom + "]"), std::string::npos) << client.nom;
          }
        }
      }
      for (const auto& p : robustesse::problemesDonnees(repertoire, false)) {
        // A save cut short may leave a new category's directory before its rights file
        // (read back with every flag set and no owner; its record makes it again).
        if (!p.starts_with("category without rights file")) ADD_FAILURE() << p;
      }
      if (HasFailure()) break;
    }
    survecus = tour;
    if (tour == tueries) break;
    std::atomic<bool> fin{false};
    std::vector<std::thread> charges;
    Mutex verrou;
    std::vector<std::string> echecs;
    for (int t = 0; t < kClients; ++t) {
      charges.emplace_back([&, t, graine = hasard()] {
        std::string echec;
        if (!travailler(clients[t], tour, fin, std::mt19937(graine), echec)) {
          const MutexLock garde(verrou);
          echecs.push_back(clients[t].nom + ": " + echec);
        }
      });
    }
    // The administrator saves now and then, so that some kills fall during a save.
    const bool sauvegardes = tour % 2 == 1;
    std::thread administrateur([&] {
      if (!sauvegardes) return;
      ClientTest admin;
      if (!admin.connecter() || !admin.identifier(wikitest::kAdmin, wikitest::kMotDePasseAdmin))
        return;
      while (!fin.load()) {
        if (admin.requete("30", 3s) == "<fermé>") return;
        std::this_thread::sleep_for(20ms);
      }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200 + hasard() % 500));
    const pid_t pid = serveur.pidServeur();
    ASSERT_GT(pid, 0);
    pendantSauvegarde += sauvegardes ? 1 : 0;
    ::kill(pid, SIGKILL);
    fin.store(true);
    for (auto& t : charges) t.join();
    administrateur.join();
    serveur.tuer();
    for (const auto& e : echecs) ADD_FAILURE() << e;
  }
  EXPECT_GT(pendantSauvegarde, 0);
  std::printf("durabilité : %d arrêts brutaux survécus, %d pendant des sauvegardes\n", survecus,
              pendantSauvegarde);
  // A failure keeps the data directory to look at.
  if (HasFailure()) {
    std::printf("données gardées dans %s\n", repertoire.c_str());
  } else {
    wikitest::supprimerArborescence(repertoire);
  }
}

// A record cut short is dropped with its console line, the others are applied; a
// database that cannot be read stops the start with its sentence, before the banner.
TEST(Durabilite, TornLastRecordAndDamagedDatabase) {
  const std::string repertoire = wikitest::creerRepertoireTemporaire();
  {
    ServeurProcessus serveur("", repertoire);
    ASSERT_TRUE(serveur.demarrer()) << serveur.sortie();
    auto bob = wikitest::inscrit("bob");
    EXPECT_EQ(bob->requete("05#mkCat#root#garde"), "Catégorie créée.");
    EXPECT_EQ(bob->requete("05#mkCat#root#coupe"), "Catégorie créée.");
    ::kill(serveur.pidServeur(), SIGKILL);
    serveur.tuer();
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((repertoire + "/wiki.db").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "UPDATE changements SET donnees = substr(donnees, 1, length(donnees) - 5) "
                         "WHERE sequence = (SELECT max(sequence) FROM changements)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  {
    wikitest::changerDeReseau();
    ServeurProcessus serveur("", repertoire);
    ASSERT_TRUE(serveur.demarrer("")) << serveur.sortie();
    EXPECT_NE(serveur.sortie().find("Enregistrement incomplet ignoré dans wiki.db : n° "),
              std::string::npos)
        << serveur.sortie();
    EXPECT_NE(serveur.sortie().find("Reprise de wiki.db : 1 changement(s) appliqué(s)."),
              std::string::npos)
        << serveur.sortie();
    auto bob = std::make_unique<ClientTest>();
    ASSERT_TRUE(bob->connecter());
    ASSERT_TRUE(bob->identifier("bob", "pw-bob"));
    EXPECT_EQ(bob->requete("04#ls#root"), "root : [+ | garde]    ");
    serveur.tuer();
  }
  for (const char* f : {"/wiki.db-wal", "/wiki.db-shm"}) ::unlink((repertoire + f).c_str());
  {
    std::FILE* f = std::fopen((repertoire + "/wiki.db").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(std::string(5000, '#').c_str(), f);
    std::fclose(f);
  }
  wikitest::changerDeReseau();
  ServeurProcessus serveur("", repertoire);
  ASSERT_TRUE(serveur.demarrer("", false));
  EXPECT_TRUE(serveur.attendreSortie("La base wiki.db ne peut pas être lue (", 10s))
      << serveur.sortie();
  EXPECT_TRUE(serveur.attendreSortie(
      "le serveur ne démarre pas, pour ne pas servir un état plus ancien que ce qui a été "
      "confirmé.",
      10s));
  EXPECT_EQ(serveur.sortie().find(wikitest::kBanniere), std::string::npos);
  serveur.tuer();
  wikitest::supprimerArborescence(repertoire);
}

// Undoes what the power cut's log (tests/coupure/coupure.c) says had not reached the
// disk, newest first: files back to their image at their last fsync, renames whose
// directory was not flushed. Returns the number of undone steps.
int couperLeCourant(const std::string& journal) {
  struct Etape {
    char sorte;
    std::string a, b, copie;
  };
  std::vector<Etape> enAttente;
  std::ifstream lecture(journal);
  std::string ligne;
  const auto parent = [](const std::string& p) { return p.substr(0, p.rfind('/')); };
  while (std::getline(lecture, ligne)) {
    std::vector<std::string> champs;
    std::stringstream flux(ligne);
    std::string champ;
    while (std::getline(flux, champ, '\t')) champs.push_back(champ);
    if (champs.empty()) continue;
    const char sorte = champs[0][0];
    if (sorte == 'A') {
      enAttente.clear();
    } else if (sorte == 'F' && champs.size() == 3) {
      const bool deja = std::any_of(enAttente.begin(), enAttente.end(), [&](const Etape& e) {
        return e.sorte == 'F' && e.a == champs[1];
      });
      if (!deja) enAttente.push_back({'F', champs[1], "", champs[2]});
    } else if (sorte == 'S' && champs.size() == 2) {
      std::erase_if(enAttente, [&](const Etape& e) { return e.sorte == 'F' && e.a == champs[1]; });
    } else if (sorte == 'R' && champs.size() == 4) {
      enAttente.push_back({'R', champs[1], champs[2], champs[3]});
    } else if (sorte == 'D' && champs.size() == 2) {
      std::erase_if(enAttente, [&](const Etape& e) {
        return e.sorte == 'R' && parent(e.b) == champs[1] && parent(e.a) == champs[1];
      });
    }
  }
  const auto copier = [](const std::string& de, const std::string& vers) {
    std::ifstream source(de, std::ios::binary);
    std::ofstream cible(vers, std::ios::binary | std::ios::trunc);
    cible << source.rdbuf();
  };
  for (auto it = enAttente.rbegin(); it != enAttente.rend(); ++it) {
    std::printf("non synchronisé : %c %s %s\n", it->sorte, it->a.c_str(), it->b.c_str());
    if (it->sorte == 'F') {
      if (it->copie == "-") {
        ::unlink(it->a.c_str());
      } else {
        copier(it->copie, it->a);
      }
    } else {
      ::rename(it->b.c_str(), it->a.c_str());
      if (it->copie != "-") copier(it->copie, it->b);
    }
  }
  return static_cast<int>(enAttente.size());
}

// A power cut: the server is killed and what it wrote without syncing is taken back;
// every change confirmed before the cut is there after the restart.
TEST(Durabilite, APowerCutKeepsEveryConfirmedChange) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the preloaded file layer does not go with the sanitizers' runtimes";
#endif
  const std::string repertoire = wikitest::creerRepertoireTemporaire();
  const std::string traces = wikitest::creerRepertoireTemporaire();
  const std::string journal = traces + "/coupure.journal";
  ASSERT_EQ(::mkdir((journal + ".d").c_str(), 0700), 0);
  ::setenv("LD_PRELOAD", WIKI_BIBLIOTHEQUE_COUPURE, 1);
  ::setenv("WIKI_COUPURE", journal.c_str(), 1);
  std::vector<Client> clients(4);
  {
    ServeurProcessus serveur("", repertoire);
    const bool demarre = serveur.demarrer();
    ::unsetenv("LD_PRELOAD");
    ::unsetenv("WIKI_COUPURE");
    ASSERT_TRUE(demarre) << serveur.sortie();
    std::atomic<bool> fin{false};
    std::vector<std::thread> charges;
    std::vector<std::string> echecs(clients.size());
    for (std::size_t t = 0; t < clients.size(); ++t) {
      clients[t].nom = "c" + std::to_string(t);
      charges.emplace_back([&, t] {
        travailler(clients[t], 0, fin, std::mt19937(static_cast<unsigned>(t) + 5), echecs[t]);
      });
    }
    // A save in the middle: its files and the records after it both count.
    std::this_thread::sleep_for(400ms);
    {
      ClientTest admin;
      ASSERT_TRUE(admin.connecter());
      ASSERT_TRUE(admin.identifier(wikitest::kAdmin, wikitest::kMotDePasseAdmin));
      EXPECT_EQ(admin.requete("30"), "L'enregistrement des données c'est bien déroulé.");
    }
    std::this_thread::sleep_for(400ms);
    ::kill(serveur.pidServeur(), SIGKILL);
    fin.store(true);
    for (auto& t : charges) t.join();
    serveur.tuer();
    for (const auto& e : echecs) EXPECT_EQ(e, "");
  }
  const int defaits = couperLeCourant(journal);
  std::printf("coupure de courant : %d écritures non synchronisées défaites\n", defaits);
  EXPECT_GT(defaits, 0);
  wikitest::changerDeReseau();
  ServeurProcessus serveur("", repertoire);
  ASSERT_TRUE(serveur.demarrer("")) << serveur.sortie();
  std::size_t confirmes = 0;
  for (auto& client : clients) {
    ClientTest c;
    ASSERT_TRUE(c.connecter());
    ASSERT_TRUE(c.identifier(client.nom, "pw-" + client.nom)) << client.nom;
    Modele lu;
    const std::string etat = lireServeur(c, categorieDe(client, 0), "", lu);
    ASSERT_EQ(etat, "") << client.nom;
    const auto enCours = client.siEnCours.find(0);
    const std::string vu = decrire(lu);
    confirmes += client.confirmes[0].size();
    EXPECT_TRUE(vu == decrire(client.confirmes[0]) ||
                (enCours != client.siEnCours.end() && vu == decrire(enCours->second)))
        << client.nom << "\nvu:\n"
        << vu << "attendu:\n"
        << decrire(client.confirmes[0]);
  }
  // Some changes were confirmed before the cut (how many depends on the machine's speed).
  EXPECT_GT(confirmes, 0u);
  for (const auto& p : robustesse::problemesDonnees(repertoire, false)) {
    if (!p.starts_with("category without rights file")) ADD_FAILURE() << p;
  }
  serveur.tuer();
  wikitest::supprimerArborescence(repertoire);
  wikitest::supprimerArborescence(traces);
}

}  // namespace
