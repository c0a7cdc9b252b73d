#include "search/recherche.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "search/extrait.h"
#include "search/requete.h"
#include "store/sqlite.h"

namespace search {

namespace {

// The arguments of the index's tokenizer, as the FTS5 table declares it.
constexpr const char* kTokeniseur = "unicode61";
const char* const kArgumentsTokeniseur[] = {"remove_diacritics", "2"};
// Paths handed to the filter at once.
constexpr std::size_t kPage = 64;
// Bytes past the first match beyond which no word can reach the extract.
constexpr std::size_t kPorteeExtrait = 4 * kLongueurExtrait;

// The matches ranked, a window of them at a time (LIMIT ?4 OFFSET ?5: SQLite's sorter then
// keeps the window's rows only). Below a category, each match's path is read to keep those
// in the category's range; below the root every path is, and only the window's are read.
constexpr const char* kSqlRecherche =
    "SELECT c.id, c.chemin FROM recherche CROSS JOIN recherche_chemins c "
    "ON c.id = recherche.rowid WHERE recherche MATCH ?1 AND c.chemin >= ?2 AND c.chemin < ?3 "
    "ORDER BY bm25(recherche, 10.0, 1.0) LIMIT ?4 OFFSET ?5";
constexpr const char* kSqlRechercheTout =
    "SELECT rowid FROM recherche WHERE recherche MATCH ?1 "
    "ORDER BY bm25(recherche, 10.0, 1.0) LIMIT ?2 OFFSET ?3";
constexpr const char* kSqlChemin = "SELECT chemin FROM recherche_chemins WHERE id = ?1";
constexpr const char* kSqlTexte = "SELECT texte FROM recherche WHERE rowid = ?1";
// The first window: enough for a whole reply when the filter keeps nearly everything;
// each next one is this many times larger.
constexpr std::size_t kPremiereFenetre = 64;
constexpr std::size_t kCroissanceFenetre = 8;

fts5_api* apiFts5(sqlite3* db) {
  fts5_api* api = nullptr;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &stmt, nullptr) == SQLITE_OK) {
    sqlite3_bind_pointer(stmt, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
    sqlite3_step(stmt);
  }
  sqlite3_finalize(stmt);
  if (api == nullptr) throw std::runtime_error("FTS5 n'est pas disponible dans SQLite");
  return api;
}

// One term of the query as the tokenizer reads it: its words in order; the last one
// matches as a prefix when `prefixe`.
struct Motif {
  std::vector<std::string> mots;
  bool prefixe = false;
};

// A word of the text as the tokenizer gives it (folded) and its bytes.
struct Jeton {
  std::string mot;
  std::size_t debut;
  std::size_t fin;
};

bool correspond(const std::string& mot, const std::string& voulu, bool prefixe) {
  return prefixe ? mot.starts_with(voulu) : mot == voulu;
}

// Reads the text's words in order and collects the byte ranges of those that a term
// matches (a phrase: its words one after the other), until the words are past the reach
// of the extract.
struct Reperage {
  const std::vector<Motif>* motifs;
  std::vector<Jeton> jetons;
  std::vector<bool> marques;
  std::size_t premier = std::string::npos;

  // Marks the words of every term that ends with the last word read.
  void chercherFin() {
    const std::size_t n = jetons.size();
    for (const Motif& motif : *motifs) {
      const std::size_t l = motif.mots.size();
      if (l == 0 || l > n) continue;
      bool ok = true;
      for (std::size_t j = 0; j < l && ok; ++j) {
        ok = correspond(jetons[n - l + j].mot, motif.mots[j], motif.prefixe && j + 1 == l);
      }
      if (!ok) continue;
      for (std::size_t j = n - l; j < n; ++j) marques[j] = true;
      premier = std::min(premier, jetons[n - l].debut);
    }
  }

  std::vector<Plage> plages() const {
    std::vector<Plage> p;
    for (std::size_t i = 0; i < jetons.size(); ++i) {
      if (marques[i]) p.push_back({jetons[i].debut, jetons[i].fin});
    }
    return p;
  }
};

int surJeton(void* contexte, int drapeaux, const char* mot, int taille, int debut, int fin) {
  if ((drapeaux & FTS5_TOKEN_COLOCATED) != 0) return SQLITE_OK;
  auto& r = *static_cast<Reperage*>(contexte);
  const auto octet = static_cast<std::size_t>(debut);
  if (r.premier != std::string::npos && octet > r.premier + kPorteeExtrait) return SQLITE_DONE;
  r.jetons.push_back(
      {std::string(mot, static_cast<std::size_t>(taille)), octet, static_cast<std::size_t>(fin)});
  r.marques.push_back(false);
  r.chercherFin();
  return SQLITE_OK;
}

struct Collecte {
  std::vector<std::string> mots;
};

int collecter(void* contexte, int drapeaux, const char* mot, int taille, int, int) {
  if ((drapeaux & FTS5_TOKEN_COLOCATED) == 0) {
    static_cast<Collecte*>(contexte)->mots.emplace_back(mot, static_cast<std::size_t>(taille));
  }
  return SQLITE_OK;
}

}  // namespace

struct Recherche::Etat {
  sqlite3* db = nullptr;
  fts5_tokenizer tokeniseur{};
  Fts5Tokenizer* instance = nullptr;
  std::unique_ptr<store::Instruction> recherche;
  std::unique_ptr<store::Instruction> rechercheTout;
  std::unique_ptr<store::Instruction> chemin;
  std::unique_ptr<store::Instruction> texte;

  std::vector<std::string> mots(std::string_view texte, int drapeau) const {
    Collecte collecte;
    tokeniseur.xTokenize(instance, &collecte, drapeau, texte.data(), static_cast<int>(texte.size()),
                         collecter);
    return std::move(collecte.mots);
  }

  // The extract of `texte` with the words of `motifs` marked.
  std::string extraitDe(std::string_view texte, const std::vector<Motif>& motifs) const {
    Reperage reperage{&motifs, {}, {}};
    // SQLITE_DONE from the callback only ends the reading early.
    tokeniseur.xTokenize(instance, &reperage, FTS5_TOKENIZE_DOCUMENT, texte.data(),
                         static_cast<int>(texte.size()), surJeton);
    return extrait(texte, reperage.plages());
  }

  ~Etat() {
    if (instance != nullptr) tokeniseur.xDelete(instance);
  }
};

Recherche::Recherche(sqlite3* db) : etat_(std::make_unique<Etat>()) {
  etat_->db = db;
  fts5_api* api = apiFts5(db);
  void* donnees = nullptr;
  if (api->xFindTokenizer(api, kTokeniseur, &donnees, &etat_->tokeniseur) != SQLITE_OK ||
      etat_->tokeniseur.xCreate(donnees, const_cast<const char**>(kArgumentsTokeniseur),
                                static_cast<int>(std::size(kArgumentsTokeniseur)),
                                &etat_->instance) != SQLITE_OK) {
    throw std::runtime_error("tokeniseur unicode61 introuvable");
  }
}

Recherche::~Recherche() = default;

int Recherche::nombreJetons(std::string_view texte) const {
  return static_cast<int>(etat_->mots(texte, FTS5_TOKENIZE_QUERY).size());
}

std::vector<Trouve> Recherche::chercher(std::string_view categorie, std::string_view mots,
                                        const Filtre& lisibles, std::size_t sauter,
                                        std::size_t* total) {
  if (total != nullptr) *total = 0;
  const std::vector<Terme> termes = decouper(mots);
  std::vector<Motif> motifs;
  motifs.reserve(termes.size());
  for (const Terme& terme : termes) {
    motifs.push_back({etat_->mots(terme.texte, FTS5_TOKENIZE_QUERY), terme.prefixe});
  }
  const std::string expression =
      expressionFts(termes, [this](std::string_view texte) { return nombreJetons(texte); });
  std::vector<Trouve> trouves;
  if (expression.empty()) return trouves;
  // Statements are prepared once the database has its tables (the index may be built
  // after this object is made).
  if (!etat_->recherche) {
    etat_->recherche = std::make_unique<store::Instruction>(etat_->db, kSqlRecherche);
    etat_->rechercheTout = std::make_unique<store::Instruction>(etat_->db, kSqlRechercheTout);
    etat_->chemin = std::make_unique<store::Instruction>(etat_->db, kSqlChemin);
    etat_->texte = std::make_unique<store::Instruction>(etat_->db, kSqlTexte);
  }
  // Every indexed path is below the root ("root/..."): no range to check.
  const bool partout = categorie.find('/') == std::string_view::npos;
  store::Instruction& requete = partout ? *etat_->rechercheTout : *etat_->recherche;
  store::Instruction& chemin = *etat_->chemin;
  store::Instruction& textes = *etat_->texte;
  const std::string base(categorie);
  // The connection's snapshot for one search (a read transaction, ended with it).
  const store::Transaction lecture(etat_->db, "BEGIN");
  // The statements are reset before the snapshot ends, also when a step throws.
  struct Remise {
    std::array<store::Instruction*, 3> instructions;
    ~Remise() {
      for (store::Instruction* i : instructions) i->reprendre();
    }
  } remise{{&requete, &chemin, &textes}};
  std::vector<std::int64_t> ids;
  std::vector<std::string> chemins;
  std::size_t debut = 0;
  std::size_t fenetre = kPremiereFenetre;
  std::size_t gardees = 0;  // the readable matches met
  for (;;) {
    requete.reprendre();
    if (partout) {
      requete.lier(1, expression)
          .lier(2, static_cast<std::int64_t>(fenetre))
          .lier(3, static_cast<std::int64_t>(debut));
    } else {
      requete.lier(1, expression)
          .lier(2, base + "/")
          .lier(3, base + "0")
          .lier(4, static_cast<std::int64_t>(fenetre))
          .lier(5, static_cast<std::int64_t>(debut));
    }
    ids.clear();
    chemins.clear();
    while (requete.pas()) {
      ids.push_back(requete.entier(0));
      if (!partout) chemins.emplace_back(requete.texte(1));
    }
    if (partout) {
      for (const std::int64_t id : ids) {
        chemin.lier(1, id);
        chemins.emplace_back(chemin.pas() ? chemin.texte(0) : std::string_view());
        chemin.reprendre();
      }
    }
    // The filter is given a page of paths at a time. Counting, every match is filtered;
    // otherwise the search ends with its page.
    const auto encore = [&] { return total != nullptr || trouves.size() < kResultatsMax; };
    for (std::size_t page = 0; page < chemins.size() && encore(); page += kPage) {
      const std::vector<std::string> tranche(
          chemins.begin() + static_cast<std::ptrdiff_t>(page),
          chemins.begin() + static_cast<std::ptrdiff_t>(std::min(chemins.size(), page + kPage)));
      const std::vector<bool> gardes = lisibles(tranche);
      for (std::size_t i = 0; i < tranche.size() && encore(); ++i) {
        if (i >= gardes.size() || !gardes[i] || tranche[i].empty()) continue;
        const std::size_t rang = gardees++;
        if (total != nullptr) *total = gardees;
        if (rang < sauter || trouves.size() >= kResultatsMax) continue;
        textes.lier(1, ids[page + i]);
        std::string extrait = textes.pas() ? etat_->extraitDe(textes.texte(0), motifs) : "";
        textes.reprendre();
        trouves.push_back({tranche[i], std::move(extrait)});
      }
    }
    // A window not full: no match is left.
    if (!encore() || ids.size() < fenetre) break;
    debut += fenetre;
    fenetre *= kCroissanceFenetre;
  }
  return trouves;
}

std::string lignes(const std::vector<Trouve>& trouves) {
  std::string reponse;
  for (const Trouve& trouve : trouves) {
    reponse.append(trouve.chemin).append(" | ").append(trouve.extrait).append("\n");
  }
  return reponse;
}

}  // namespace search
