/*
 * Inspects a server's working directory and returns what is wrong with it as a list of sentences,
 * empty when all is in order. problemesDonnees is the way in: it checks the names at the top
 * level, then the layout of each account and settings file, then goes down root/ through
 * verifierCategorie. The text checks work on contents already read, and nothing on disk is
 * modified. Two further helpers count the descriptors and threads of the calling process through
 * /proc, for tests that compare the counts.
 */
#include "tests/robustesse/verificationsdonnees.h"

#include <dirent.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace robustesse {

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string; where a rights line is required, that is
// reported as a bad file.
std::string lire(const fs::path& chemin) {
  std::ifstream flux(chemin, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(flux), std::istreambuf_iterator<char>());
}

// Without a newline, find returns npos and the whole content is the first line.
std::string premiereLigne(const std::string& contenu) {
  return contenu.substr(0, contenu.find('\n'));
}

// Returns -1 when the directory cannot be opened, which differs from 0 for an empty one. Names
// that start with a dot, "." and ".." among them, are not counted.
int compterEntrees(const char* repertoire) {
  DIR* d = ::opendir(repertoire);
  if (d == nullptr) return -1;
  int n = 0;
  while (const dirent* e = ::readdir(d)) {
    if (e->d_name[0] != '.') ++n;
  }
  ::closedir(d);
  return n;
}

// Checks one category and calls itself on its subdirectories, adding to the same list. Problems
// are collected without stopping at the first.
void verifierCategorie(const fs::path& dossier, bool temporairesInterdits,
                       std::vector<std::string>& problemes) {
  const std::string nom = dossier.filename().string();
  const fs::path droits = dossier / ("." + nom);
  if (!fs::is_regular_file(droits)) {
    problemes.push_back("category without rights file: " + dossier.string());
  } else {
    const std::string contenu = lire(droits);
    // The order of the two tests matters: an empty file fails the first, so back() is not called
    // on an empty string.
    if (!estLigneDroits(premiereLigne(contenu)) || contenu.back() != '\n') {
      problemes.push_back("bad rights file: " + droits.string());
    }
  }
  std::error_code erreur;
  for (const auto& entree : fs::directory_iterator(dossier, erreur)) {
    const std::string nomEntree = entree.path().filename().string();
    // Tested before the rest, so a half-written temporary file is not judged as an article.
    if (nomEntree.starts_with(".~")) {
      if (temporairesInterdits)
        problemes.push_back("temporary file left: " + entree.path().string());
      continue;
    }
    // Must come before is_directory, which follows links: a link to a directory would lead the
    // walk out of the tree or round in a loop.
    if (entree.is_symlink()) {
      problemes.push_back("symbolic link in the tree: " + entree.path().string());
    } else if (entree.is_directory()) {
      verifierCategorie(entree.path(), temporairesInterdits, problemes);
    } else if (entree.path() != droits) {
      const std::string contenu = lire(entree.path());
      if (!estLigneDroits(premiereLigne(contenu)) || contenu.find('\n') == std::string::npos ||
          contenu.back() != '\n') {
        problemes.push_back("bad article file: " + entree.path().string());
      }
    }
  }
}

}  // namespace

// A data file the server starts to write at the top level must be added here, or problemesDonnees
// reports it.
bool estEntreeAttendue(const std::string& nom) {
  static const std::set<std::string> kAttendues = {
      "parametres",  "main", "keys",    "infos_serveur", "utilisateurs", "groupes", "textes_bannis",
      "Utilisateur", "root", "wiki.db", "wiki.db-wal",   "wiki.db-shm",  "fichiers"};
  return kAttendues.count(nom) != 0;
}

// With "bob" the first "#" is at 3, so the line must measure 3 + 1 + 18 = 22 characters. Checking
// the size first keeps the loop's indexes in range, the last one being p + 18.
bool estLigneDroits(const std::string& ligne) {
  const std::size_t p = ligne.find('#');
  if (p == std::string::npos || ligne.size() != p + 1 + 18) return false;
  for (std::size_t k = 0; k < 9; ++k) {
    const char f = ligne[p + 1 + 2 * k];
    if ((f != '0' && f != '1') || ligne[p + 2 + 2 * k] != '#') return false;
  }
  return true;
}

// getline also accepts a last line that lacks its newline, so the end is checked apart to catch a
// cut file. An empty file passes.
bool lignesAChamps(const std::string& contenu, int separateurs) {
  std::istringstream lignes(contenu);
  std::string ligne;
  while (std::getline(lignes, ligne)) {
    if (std::count(ligne.begin(), ligne.end(), '#') != separateurs) return false;
  }
  return contenu.empty() || contenu.back() == '\n';
}

std::vector<std::string> problemesDonnees(const std::string& repertoire,
                                          bool temporairesInterdits) {
  std::vector<std::string> problemes;
  const fs::path base(repertoire);
  std::error_code erreur;
  // With an error code, a directory that cannot be opened gives an empty loop instead of an
  // exception.
  for (const auto& entree : fs::directory_iterator(base, erreur)) {
    const std::string nom = entree.path().filename().string();
    if (nom.starts_with(".~")) {
      if (temporairesInterdits) problemes.push_back("temporary file left: " + nom);
    } else if (!estEntreeAttendue(nom)) {
      problemes.push_back("unexpected entry in the working directory: " + nom);
    }
  }
  for (const auto& entree : fs::directory_iterator(base / "Utilisateur", erreur)) {
    // is_regular_file follows links, so a link to a file needs the second test.
    if (!entree.is_regular_file() || entree.is_symlink()) {
      problemes.push_back("history entry that is not a file: " + entree.path().string());
    }
  }
  if (fs::exists(base / "utilisateurs") && !lignesAChamps(lire(base / "utilisateurs"), 4)) {
    problemes.push_back("utilisateurs does not parse");
  }
  if (fs::exists(base / "groupes") && !lignesAChamps(lire(base / "groupes"), 2)) {
    problemes.push_back("groupes does not parse");
  }
  if (fs::exists(base / "infos_serveur")) {
    const std::string infos = lire(base / "infos_serveur");
    const std::string ligne1 = premiereLigne(infos);
    // Exactly three lines, the last one ended, and five fields on the first.
    if (std::count(infos.begin(), infos.end(), '\n') != 3 || !infos.ends_with('\n') ||
        std::count(ligne1.begin(), ligne1.end(), '#') != 4) {
      problemes.push_back("infos_serveur does not parse");
    }
  }
  if (fs::exists(base / "textes_bannis")) {
    const std::string bannis = lire(base / "textes_bannis");
    if (!bannis.empty() && bannis.back() != '\n') problemes.push_back("textes_bannis is cut");
  }
  if (fs::is_directory(base / "root"))
    verifierCategorie(base / "root", temporairesInterdits, problemes);
  return problemes;
}

// Less the directory stream's own descriptor.
int descripteursOuverts() {
  // The reading connections to wiki.db are kept by their pool for the next reader, as
  // many as readers ever ran at once: they are no connection left open.
  int n = 0;
  std::error_code erreur;
  for (const auto& e : fs::directory_iterator("/proc/self/fd", erreur)) {
    // A descriptor may close between the listing and this read; the target is then empty and the
    // entry is still counted.
    std::error_code lien;
    const std::string cible = fs::read_symlink(e.path(), lien).string();
    if (cible.ends_with("/wiki.db") || cible.ends_with("/wiki.db-wal")) continue;
    ++n;
  }
  return n - 1;  // the directory's own
}

// Linux keeps one entry per thread there, so the count includes the calling thread.
int threadsActifs() { return compterEntrees("/proc/self/task"); }

}  // namespace robustesse
