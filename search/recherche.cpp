#include "search/recherche.h"

#include <algorithm>
#include <stdexcept>

#include "search/extrait.h"
#include "search/instruction.h"
#include "search/requete.h"

namespace search {

namespace {

// The arguments of the index's tokenizer, as the FTS5 table declares it.
constexpr const char* kTokeniseur = "unicode61";
const char* const kArgumentsTokeniseur[] = {"remove_diacritics", "2"};
constexpr int kColonneTexte = 1;
constexpr const char* kFonctionExtrait = "extrait_recherche";
// Paths handed to the filter at once.
constexpr std::size_t kPage = 64;

// A byte range this far past the first match can no longer reach the extract.
constexpr std::size_t kPorteeExtrait = 4 * kLongueurExtrait;

constexpr const char* kSqlRecherche =
    "SELECT c.id, c.chemin FROM recherche CROSS JOIN recherche_chemins c "
    "ON c.id = recherche.rowid WHERE recherche MATCH ?1 AND c.chemin >= ?2 AND c.chemin < ?3 "
    "ORDER BY bm25(recherche, 10.0, 1.0)";
constexpr const char* kSqlExtrait =
    "SELECT extrait_recherche(recherche) FROM recherche WHERE recherche MATCH ?1 AND rowid = ?2";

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

// The matched words of the text column found while tokenizing it: `voulus` are token
// positions (sorted); the byte ranges of those tokens are collected.
struct Collecte {
  std::vector<int> voulus;
  std::size_t suivant = 0;
  int position = 0;
  std::vector<Plage> plages;
};

int surJeton(void* contexte, int drapeaux, const char*, int, int debut, int fin) {
  if ((drapeaux & FTS5_TOKEN_COLOCATED) != 0) return SQLITE_OK;
  auto& c = *static_cast<Collecte*>(contexte);
  const int position = c.position++;
  while (c.suivant < c.voulus.size() && c.voulus[c.suivant] < position) ++c.suivant;
  if (c.suivant == c.voulus.size()) return SQLITE_DONE;  // no match left: stop reading
  if (c.voulus[c.suivant] != position) return SQLITE_OK;
  const auto octet = static_cast<std::size_t>(debut);
  if (!c.plages.empty() && octet > c.plages.front().debut + kPorteeExtrait) return SQLITE_DONE;
  c.plages.push_back({octet, static_cast<std::size_t>(fin)});
  return SQLITE_OK;
}

// extrait_recherche(table): the extract of the current row's text (see extrait.h).
void fonctionExtrait(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* resultat, int,
                     sqlite3_value**) {
  const char* texte = nullptr;
  int taille = 0;
  int instances = 0;
  if (api->xColumnText(fts, kColonneTexte, &texte, &taille) != SQLITE_OK ||
      api->xInstCount(fts, &instances) != SQLITE_OK) {
    sqlite3_result_error(resultat, "extrait illisible", -1);
    return;
  }
  Collecte collecte;
  for (int i = 0; i < instances; ++i) {
    int phrase = 0;
    int colonne = 0;
    int position = 0;
    if (api->xInst(fts, i, &phrase, &colonne, &position) != SQLITE_OK) continue;
    if (colonne != kColonneTexte) continue;
    for (int j = 0; j < api->xPhraseSize(fts, phrase); ++j) collecte.voulus.push_back(position + j);
  }
  std::sort(collecte.voulus.begin(), collecte.voulus.end());
  const std::string_view vue(texte == nullptr ? "" : texte, static_cast<std::size_t>(taille));
  if (!collecte.voulus.empty()) {
    // SQLITE_DONE from the callback only ends the reading early.
    api->xTokenize(fts, vue.data(), taille, &collecte, surJeton);
  }
  const std::string sortie = extrait(vue, collecte.plages);
  sqlite3_result_text64(resultat, sortie.data(), sortie.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

int compter(void* contexte, int drapeaux, const char*, int, int, int) {
  if ((drapeaux & FTS5_TOKEN_COLOCATED) == 0) ++*static_cast<int*>(contexte);
  return SQLITE_OK;
}

// Reads the connection's snapshot for one search: BEGIN, and COMMIT when it ends.
class Lecture {
 public:
  explicit Lecture(sqlite3* db) : db_(db) { executer(db, "BEGIN"); }
  ~Lecture() { sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr); }
  Lecture(const Lecture&) = delete;
  Lecture& operator=(const Lecture&) = delete;

 private:
  sqlite3* db_;
};

}  // namespace

struct Recherche::Etat {
  sqlite3* db = nullptr;
  fts5_tokenizer tokeniseur{};
  Fts5Tokenizer* instance = nullptr;
  std::unique_ptr<Instruction> recherche;
  std::unique_ptr<Instruction> extrait;

  ~Etat() {
    if (instance != nullptr) tokeniseur.xDelete(instance);
  }
};

Recherche::Recherche(sqlite3* db) : etat_(std::make_unique<Etat>()) {
  etat_->db = db;
  fts5_api* api = apiFts5(db);
  if (api->xCreateFunction(api, kFonctionExtrait, nullptr, fonctionExtrait, nullptr) != SQLITE_OK) {
    echec(db, kFonctionExtrait);
  }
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
  int nombre = 0;
  etat_->tokeniseur.xTokenize(etat_->instance, &nombre, FTS5_TOKENIZE_QUERY, texte.data(),
                              static_cast<int>(texte.size()), compter);
  return nombre;
}

std::vector<Trouve> Recherche::chercher(std::string_view categorie, std::string_view mots,
                                        const Filtre& lisibles) {
  const std::string expression =
      expressionFts(decouper(mots), [this](std::string_view texte) { return nombreJetons(texte); });
  std::vector<Trouve> trouves;
  if (expression.empty()) return trouves;
  // Statements are prepared once the database has its tables (the index may be built
  // after this object is made).
  if (!etat_->recherche) {
    etat_->recherche = std::make_unique<Instruction>(etat_->db, kSqlRecherche);
    etat_->extrait = std::make_unique<Instruction>(etat_->db, kSqlExtrait);
  }
  Instruction& requete = *etat_->recherche;
  Instruction& extraits = *etat_->extrait;
  const std::string base(categorie);
  Lecture lecture(etat_->db);
  // Both statements are reset before the snapshot ends, also when a step throws.
  struct Remise {
    Instruction& a;
    Instruction& b;
    ~Remise() {
      a.reprendre();
      b.reprendre();
    }
  } remise{requete, extraits};
  requete.lier(1, expression).lier(2, base + "/").lier(3, base + "0");
  std::vector<std::int64_t> ids;
  std::vector<std::string> chemins;
  bool fini = false;
  while (!fini && trouves.size() < kResultatsMax) {
    ids.clear();
    chemins.clear();
    while (chemins.size() < kPage && !(fini = !requete.pas())) {
      ids.push_back(requete.entier(0));
      chemins.emplace_back(requete.texte(1));
    }
    const std::vector<bool> gardes = chemins.empty() ? std::vector<bool>{} : lisibles(chemins);
    for (std::size_t i = 0; i < chemins.size() && trouves.size() < kResultatsMax; ++i) {
      if (i >= gardes.size() || !gardes[i]) continue;
      extraits.lier(1, expression).lier(2, ids[i]);
      std::string texte = extraits.pas() ? std::string(extraits.texte(0)) : std::string();
      extraits.reprendre();
      trouves.push_back({std::move(chemins[i]), std::move(texte)});
    }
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
