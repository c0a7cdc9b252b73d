// Writes the data files of a benchmark working directory, as the server would have saved
// them: much faster than building large set-ups through the protocol.
//
// Usage: bench_donnees --dossier=DIR [--comptes=100] [--comptes-en-plus=0] [--base]
//                      [--grand=N] [--taille-grand=5]
//   --comptes          accounts u00000... (password "mdp"), last in the users file
//   --comptes-en-plus  accounts v000000... written before them
//   --base             root/lecture (20 elements, doc1k of 1 KiB), root/arbre (1,000
//                      nodes, "cible" in several places), root/ecriture (one article
//                      a_uNNNNN per account, owned by it), root/p1/.../p50 (20 elements)
//   --grand            root/grand with N articles of --taille-grand bytes, and doc1k
//   --francais         the articles of root/grand hold French-like text (see
//                      textefrancais.h), 100 sub-categories c0...c99 of N/100 each
//   --liens            root/liens with the article "cible" and N articles s0... whose text
//                      links to it ("[[cible]]")
// Always: infos_serveur (administrator "admin", password "admin"), parametres (announce
// to a loopback address), keys, Utilisateur/, root/.root.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/textefrancais.h"
#include "common/sha1.h"

namespace {

constexpr const char* kDroitsComplets = "#1#1#1#1#1#1#1#1#1#\n";

std::string digest(const char* motDePasse) {
  SHA1 sha;
  sha << motDePasse;
  unsigned mots[5];
  sha.Result(mots);
  char texte[48];
  std::snprintf(texte, sizeof texte, "%x%x%x%x%x", mots[0], mots[1], mots[2], mots[3], mots[4]);
  return texte;
}

bool ecrire(const std::string& chemin, const std::string& contenu) {
  FILE* f = std::fopen(chemin.c_str(), "w");
  if (f == nullptr) {
    std::perror(chemin.c_str());
    return false;
  }
  std::fwrite(contenu.data(), 1, contenu.size(), f);
  return std::fclose(f) == 0;
}

std::string nomCompte(const char* prefixe, int largeur, long i) {
  char texte[32];
  std::snprintf(texte, sizeof texte, "%s%0*ld", prefixe, largeur, i);
  return texte;
}

// A category directory with its rights file, owned by the administrator.
void categorie(const std::string& chemin) {
  ::mkdir(chemin.c_str(), 0760);
  const std::string nom = chemin.substr(chemin.rfind('/') + 1);
  ecrire(chemin + "/." + nom, std::string("admin") + kDroitsComplets);
}

void article(const std::string& chemin, const std::string& proprietaire, const std::string& texte) {
  ecrire(chemin, proprietaire + kDroitsComplets + texte + "\n");
}

// 19 small articles and doc1k (1 KiB).
void vingtElements(const std::string& chemin) {
  categorie(chemin);
  for (int i = 0; i < 19; ++i) article(chemin + "/article" + std::to_string(i), "admin", "texte");
  article(chemin + "/doc1k", "admin", std::string(1024, 'x'));
}

// 10 categories of 9 sub-categories of 10 articles (9 in the last), and an article
// "cible" at the top: 1,000 nodes. The first sub-category of each category holds a
// "cible" too, so findR finds 11.
void arbre(const std::string& chemin) {
  categorie(chemin);
  article(chemin + "/cible", "admin", "texte");
  for (int c = 0; c < 10; ++c) {
    const std::string cc = chemin + "/c" + std::to_string(c);
    categorie(cc);
    for (int s = 0; s < 9; ++s) {
      const std::string ss = cc + "/s" + std::to_string(s);
      categorie(ss);
      const int n = (c == 9 && s == 8) ? 9 : 10;
      for (int a = 0; a < n; ++a) {
        article(ss + "/" + (s == 0 && a == 0 ? std::string("cible") : "a" + std::to_string(a)),
                "admin", "texte");
      }
    }
  }
}

long option(int argc, char** argv, const char* cle, long parDefaut, std::string* texte = nullptr) {
  const std::size_t n = std::strlen(cle);
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], cle, n) != 0) continue;
    if (argv[i][n] == '\0') return 1;
    if (argv[i][n] != '=') continue;
    if (texte != nullptr) *texte = argv[i] + n + 1;
    return std::atol(argv[i] + n + 1);
  }
  return parDefaut;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dossier;
  option(argc, argv, "--dossier", 0, &dossier);
  if (dossier.empty()) {
    std::fputs(
        "bench_donnees --dossier=DIR [--comptes=N] [--comptes-en-plus=N] [--base] [--grand=N]\n",
        stderr);
    return 2;
  }
  const long comptes = option(argc, argv, "--comptes", 100);
  const long enPlus = option(argc, argv, "--comptes-en-plus", 0);
  const bool base = option(argc, argv, "--base", 0) != 0;
  const long grand = option(argc, argv, "--grand", 0);
  const long tailleGrand = option(argc, argv, "--taille-grand", 5);
  const bool francais = option(argc, argv, "--francais", 0) != 0;
  const long liens = option(argc, argv, "--liens", 0);

  ::mkdir(dossier.c_str(), 0755);
  const std::string d = dossier + "/";
  ::mkdir((d + "Utilisateur").c_str(), 0755);
  ecrire(d + "keys", "");
  ecrire(d + "parametres", "adresse_diffusion=127.255.255.255\n");
  ecrire(d + "infos_serveur",
         "utilisateurs#admin#" + digest("admin") + "##0\nutilisateurs\nBannis\n");

  const std::string mdp = digest("mdp");
  std::string lignes;
  for (long i = 0; i < enPlus; ++i) {
    lignes += "utilisateurs#" + nomCompte("v", 6, i) + "#" + mdp + "#127.0.0.1#0\n";
  }
  for (long i = 0; i < comptes; ++i) {
    lignes += "utilisateurs#" + nomCompte("u", 5, i) + "#" + mdp + "#127.0.0.1#0\n";
  }
  ecrire(d + "utilisateurs", lignes);

  categorie(d + "root");
  if (base) {
    vingtElements(d + "root/lecture");
    arbre(d + "root/arbre");
    categorie(d + "root/ecriture");
    for (long i = 0; i < comptes; ++i) {
      const std::string nom = nomCompte("u", 5, i);
      article(d + "root/ecriture/a_" + nom, nom, "texte");
    }
    std::string chemin = d + "root";
    for (int i = 1; i < 50; ++i) {
      chemin += "/p" + std::to_string(i);
      categorie(chemin);
    }
    vingtElements(chemin + "/p50");
  }
  if (grand > 0) {
    const std::string g = d + "root/grand";
    categorie(g);
    const std::string texte(static_cast<std::size_t>(tailleGrand), 'y');
    if (francais) {
      for (int c = 0; c < 100; ++c) categorie(g + "/c" + std::to_string(c));
    }
    for (long i = 0; i < grand; ++i) {
      if (!francais) {
        article(g + "/art" + std::to_string(i), "admin", texte);
        continue;
      }
      article(g + "/c" + std::to_string(i % 100) + "/art" + std::to_string(i), "admin",
              textefrancais::texte(static_cast<std::uint64_t>(i),
                                   static_cast<std::size_t>(tailleGrand)));
    }
    article(g + "/doc1k", "admin", std::string(1024, 'x'));
  }
  if (liens > 0) {
    const std::string l = d + "root/liens";
    categorie(l);
    article(l + "/cible", "admin", "La page que toutes les autres citent.");
    for (long i = 0; i < liens; ++i) {
      article(l + "/s" + std::to_string(i), "admin", "Voir [[cible]] et [[ailleurs/x]].");
    }
  }
  return 0;
}
