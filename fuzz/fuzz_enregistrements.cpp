// Records read back from wiki.db: the input, cut at each "\n--\n", becomes the records
// stored after the last save of the small wiki, some well made (the first byte of each
// piece chooses), some as raw bytes. The start must read them without failing: a record
// that does not decode is dropped and counted, the others are applied over the tree and
// the accounts; a second replay from the same files gives the same tree and marks; nothing is
// written outside the working directory.
#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "accounts/hierarchieutilisateur.h"
#include "documents/article.h"
#include "documents/categorie.h"
#include "documents/hierarchiedoc.h"
#include "fuzz/environnementfuzz.h"
#include "store/journal.h"
#include "store/reprise.h"

namespace {

std::string decrire(const CategorieComposite& n) {
  std::string texte = n.getType() + n.getNom() + "[" + n.getNomProprietaire() + "]" +
                      store::texteDroits(n.getDroits());
  if (const auto* a = dynamic_cast<const Article*>(&n)) return texte + "<" + a->cat() + ">";
  std::vector<std::string> enfants;
  for (const auto& e : dynamic_cast<const Categorie&>(n).getElements())
    enfants.push_back(decrire(*e));
  std::sort(enfants.begin(), enfants.end());
  texte += "{";
  for (const auto& e : enfants) texte += e;
  return texte + "}";
}

// A well made record from a piece: kind from its second byte, fields cut at '|'.
store::Contenu construire(const std::string& piece) {
  std::vector<std::string> champs;
  std::size_t debut = 2;
  while (debut <= piece.size()) {
    const std::size_t fin = std::min(piece.find('|', debut), piece.size());
    champs.push_back(piece.substr(debut, fin - debut));
    debut = fin + 1;
  }
  champs.resize(4);
  const unsigned sorte = piece.size() > 1 ? static_cast<unsigned char>(piece[1]) % 10 : 0;
  if (sorte == 9) {
    store::ListeBannis liste;
    for (const std::string& champ : champs) liste.chemins.push_back("root/" + champ);
    return liste;
  }
  if (sorte >= 7) {
    store::ChangementCompte c;
    c.sorte = sorte == 7 ? store::SorteCompte::kAttente : store::SorteCompte::kConnexion;
    c.utilisateur = champs[0];
    c.groupe = champs[1];
    c.ip = champs[2];
    c.port = static_cast<int>(champs[3].size());
    return c;
  }
  store::Changement c;
  c.sorte = static_cast<store::Sorte>(sorte);
  c.chemin = "root/" + champs[0];
  c.nouveauNom = champs[1];
  c.texte = champs[2];
  c.auteur = champs[3].size() > 9 ? champs[3].substr(9) : "alice";
  c.droits = champs[3].substr(0, 9);
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::initialiser();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille) {
  fuzz::vider();
  fuzz::installerWikiDeBase();
  const std::string entree(reinterpret_cast<const char*>(donnees), taille);
  int attendus = 0;
  {
    store::Journal journal("wiki.db");
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(journal.ecriture(), "INSERT INTO changements VALUES (?1, ?2)", -1, &stmt,
                       nullptr);
    std::size_t debut = 0;
    std::int64_t sequence = 1;
    while (debut < entree.size() && sequence < 200) {
      std::size_t fin = entree.find("\n--\n", debut);
      if (fin == std::string::npos) fin = entree.size();
      const std::string piece = entree.substr(debut, fin - debut);
      debut = fin + 4;
      const bool construit = !piece.empty() && (piece[0] & 1) != 0;
      const std::string octets = construit ? store::encoder(construire(piece)) : piece;
      attendus += store::decoder(octets).has_value() ? 1 : 0;
      sqlite3_bind_int64(stmt, 1, sequence++);
      sqlite3_bind_blob(stmt, 2, octets.data(), static_cast<int>(octets.size()), SQLITE_TRANSIENT);
      sqlite3_step(stmt);
      sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    // Every disk action taken as done: the replay then changes the memory only, and two
    // replays from the same files must agree.
    sqlite3_exec(journal.ecriture(), "UPDATE etat SET valeur = 1000 WHERE cle = 'disque'", nullptr,
                 nullptr, nullptr);
  }
  std::string premier;
  for (int tour = 0; tour < 2; ++tour) {
    HierarchieUtilisateur comptes;
    HierarchieDoc doc;
    doc.lierDocProprios(&comptes);
    store::Journal journal("wiki.db");
    const store::Journal::Reprise reprise = journal.lireReprise();
    FUZZ_VERIFIER(static_cast<int>(reprise.enregistrements.size()) == attendus,
                  "a record that decodes was not read back, or one that does not was");
    store::reprendre(reprise, doc, comptes);
    const std::string arbre = decrire(*doc.getCategorieRoot());
    if (tour == 0) premier = arbre;
    FUZZ_VERIFIER(arbre == premier, "a second replay gave another tree");
  }
  fuzz::supprimerFileMessages();
  FUZZ_VERIFIER(fuzz::estConfine(), "a file was written outside the working directory");
  return 0;
}
