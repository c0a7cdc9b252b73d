#include "store/journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "common/console.h"
#include "common/priorite.h"
#include "documents/actionsdisque.h"
#include "store/sqlite.h"

namespace store {

namespace {

constexpr std::size_t kEchecsRetenus = 1024;
constexpr int kDelaiOccupeMs = 10000;
// The WAL's length in pages, beyond what the last checkpoint copied, from which its
// frames are copied into the database (SQLite's own default for its automatic
// checkpoints).
constexpr int kPagesPointDeControle = 1000;
// The WAL's length in pages from which the committing thread finishes a checkpoint
// between two commits, so that the WAL starts again from its beginning (64 MiB).
constexpr int kPagesFinir = 16000;

// True on the journal's committing thread.
thread_local bool tlsCommitteur = false;

std::string phraseIllisible(const std::string& raison) {
  return std::string(kIllisible) + raison + std::string(kIllisibleFin);
}

// The reason of a failure for the console sentence: SQLite's message alone, or the
// journal's own text.
std::string raison(const std::runtime_error& e) {
  if (const auto* sql = dynamic_cast<const ErreurSql*>(&e)) return sql->raison();
  return e.what();
}

// Flushes a file written at once, then its directory (which holds its name).
void synchroniser(const std::string& chemin) {
  const int fd = ::open(chemin.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    const int r = ::fsync(fd);
    ::close(fd);
    if (r != 0) throw ErreurJournal("fsync " + chemin);
  }
  const std::size_t barre = chemin.rfind('/');
  const std::string repertoire = barre == std::string::npos ? "." : chemin.substr(0, barre);
  const int dir = ::open(repertoire.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    const int r = ::fsync(dir);
    ::close(dir);
    if (r != 0) throw ErreurJournal("fsync " + repertoire);
  }
}

}  // namespace

Journal::Journal(const std::string& chemin)
    : chemin_(chemin), lectures_(chemin, SQLITE_OPEN_READONLY, nullptr, kDelaiOccupeMs) {
  try {
    if (sqlite3_open_v2(chemin.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
      throw ErreurJournal(db_ != nullptr ? sqlite3_errmsg(db_) : "sqlite3_open");
    }
    sqlite3_busy_timeout(db_, kDelaiOccupeMs);
    std::int64_t version = 0;
    {
      Instruction r(db_, "PRAGMA user_version");
      if (r.pas()) version = r.entier(0);
    }
    if (version > kVersionSchema) throw ErreurJournal(std::string(kVersionInconnue));
    if (version == 0) {
      // Freed pages go back to the file system after a save (incremental vacuum): the
      // file stays as large as what it holds. Set before any table exists.
      executer(db_, "PRAGMA auto_vacuum = INCREMENTAL");
    }
    {
      Instruction r(db_, "PRAGMA journal_mode = WAL");
      if (!r.pas() || r.texte(0) != "wal") throw ErreurJournal("journal_mode WAL refusé");
    }
    // The WAL is flushed by the durability thread before any reply, not at each commit.
    executer(db_, "PRAGMA synchronous = NORMAL");
    if (version == 0) {
      executer(db_, "BEGIN IMMEDIATE");
      executer(db_,
               "CREATE TABLE IF NOT EXISTS changements (sequence INTEGER PRIMARY KEY, donnees BLOB "
               "NOT NULL)");
      executer(db_,
               "CREATE TABLE IF NOT EXISTS etat (cle TEXT PRIMARY KEY, valeur INTEGER NOT NULL)");
      executer(db_, "INSERT OR IGNORE INTO etat VALUES ('enregistre', 0), ('disque', 0)");
      executer(db_, "PRAGMA user_version = 1");
      executer(db_, "COMMIT");
    }
    std::int64_t maximum = lireEtat("enregistre");
    {
      Instruction r(db_, "SELECT max(sequence) FROM changements");
      if (r.pas()) maximum = std::max(maximum, r.entier(0));
    }
    prochaine_ = static_cast<std::uint64_t>(maximum) + 1;
    valide_ = prochaine_ - 1;
    prisJusqua_ = prochaine_ - 1;
    disque_ = static_cast<std::uint64_t>(lireEtat("disque"));
  } catch (const std::runtime_error& e) {
    if (db_ != nullptr) sqlite3_close_v2(db_);
    db_ = nullptr;
    throw ErreurJournal(phraseIllisible(raison(e)));
  }
  try {
    synchroniserWal();
    if (sqlite3_open_v2(chemin.c_str(), &dbPoint_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      throw ErreurJournal(dbPoint_ != nullptr ? sqlite3_errmsg(dbPoint_) : "sqlite3_open");
    }
    // A connection takes the WAL on its first read: only then can it checkpoint.
    if (sqlite3_exec(dbPoint_, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr) !=
        SQLITE_OK) {
      throw ErreurJournal(sqlite3_errmsg(dbPoint_));
    }
  } catch (const std::runtime_error& e) {
    sqlite3_close_v2(dbPoint_);
    sqlite3_close_v2(db_);
    if (walFd_ >= 0) ::close(walFd_);
    throw ErreurJournal(phraseIllisible(raison(e)));
  }
  // Checkpoints run beside the commits, never inside one: it would hold up its replies.
  sqlite3_wal_hook(db_, &Journal::apresCommit, this);
  committeur_ = std::thread([this] { committeur(); });
  durabilite_ = std::thread([this] { durabilite(); });
  pointeur_ = std::thread([this] { pointeur(); });
}

Journal::~Journal() {
  arret_.store(true);
  demandes_.fetch_add(1);
  demandes_.notify_one();
  committeur_.join();
  {
    const MutexLock garde(durabiliteVerrou_);
    durabiliteSignal_.signal();
  }
  durabilite_.join();
  demandesPoint_.fetch_add(1);
  demandesPoint_.notify_one();
  pointeur_.join();
  if (walFd_ >= 0) ::close(walFd_);
  sqlite3_close_v2(dbPoint_);
  {
    // The statements of the commits go before their connection.
    const MutexLock role(commitVerrou_);
    instructions_.reset();
  }
  if (db_ != nullptr) sqlite3_close_v2(db_);
}

std::int64_t Journal::lireEtat(const char* cle) {
  Instruction r(db_, "SELECT valeur FROM etat WHERE cle = ?1");
  r.lier(1, std::string_view(cle));
  return r.pas() ? r.entier(0) : 0;
}

void Journal::ajouterObservateur(Observateur& observateur) {
  const MutexLock garde(commitVerrou_);
  try {
    Transaction transaction(db_);
    observateur.creerSchema(db_);
    transaction.valider();
  } catch (const ErreurSql& e) {
    throw ErreurJournal(e.raison());
  }
  synchroniserWal();
  observateurs_.push_back(&observateur);
}

std::uint64_t Journal::noter(Contenu contenu) {
  const MutexLock garde(attenteVerrou_);
  const std::uint64_t sequence = prochaine_++;
  attente_.push_back({sequence, std::move(contenu)});
  return sequence;
}

std::uint64_t Journal::noterSynchronisation(std::string chemin) {
  const MutexLock garde(attenteVerrou_);
  if (std::find(synchronisations_.begin(), synchronisations_.end(), chemin) ==
      synchronisations_.end()) {
    synchronisations_.push_back(std::move(chemin));
  }
  return lot_;
}

std::uint64_t Journal::noterAction(std::function<void()> action) {
  const MutexLock garde(attenteVerrou_);
  actions_.emplace_back(prochaine_ - 1, std::move(action));
  return lot_;
}

Journal::Place Journal::noterEnsemble(Ensemble ensemble) {
  const MutexLock garde(attenteVerrou_);
  Place place;
  for (Contenu& contenu : ensemble.contenus) {
    place.sequence = prochaine_++;
    attente_.push_back({place.sequence, std::move(contenu)});
  }
  for (auto& action : ensemble.actions) actions_.emplace_back(prochaine_ - 1, std::move(action));
  place.lot = lot_;
  return place;
}

std::uint64_t Journal::dernierNote() const {
  const MutexLock garde(attenteVerrou_);
  return prochaine_ - 1;
}

Journal::Commis Journal::committer() {
  std::vector<Attente> lot;
  Commis commis;
  {
    const MutexLock garde(attenteVerrou_);
    lot.swap(attente_);
    commis.synchronisations.swap(synchronisations_);
    commis.actions.swap(actions_);
    commis.pris.dernier = prochaine_ - 1;
    commis.pris.lot = lot_++;
    prisJusqua_.store(commis.pris.dernier);
    lotPris_.store(commis.pris.lot);
  }
  if (lot.empty()) return commis;
  commis.premier = lot.front().sequence;
  // Once the disk has failed nothing more is written: these changes rest on lost ones
  // (valider refuses them).
  if (defaillant_.load()) return commis;
  try {
    ecrireLot(lot, commis.pris.lot);
  } catch (const std::exception& e) {
    console::ligne(std::string("wiki.db : ") + e.what());
    noterEchec(commis.premier, commis.pris.dernier, commis.pris.lot);
  }
  return commis;
}

namespace {

// True for SQLite's codes of a file that could not be written or read back (as opposed to
// a statement refused, a lock held too long or an observer's own refusal).
bool erreurDuDisque(int code) {
  switch (code & 0xFF) {
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_PROTOCOL:
      return true;
    default:
      return false;
  }
}

}  // namespace

void Journal::ecrireLot(const std::vector<Attente>& lot, std::uint64_t numero) {
  int code = SQLITE_OK;
  try {
    Transaction transaction(db_);
    try {
      for (const Attente& a : lot) {
        if (const auto* suivi = std::get_if<Suivi>(&a.contenu)) {
          for (Observateur* o : observateurs_) o->enregistrerSuivi(db_, *suivi);
          continue;
        }
        const std::string octets = encoder(a.contenu);
        instructions_->obtenir(db_, "INSERT INTO changements (sequence, donnees) VALUES (?1, ?2)")
            .lier(1, static_cast<std::int64_t>(a.sequence))
            .lierBlobSansCopie(2, octets)
            .executer();
        if (const auto* c = std::get_if<Changement>(&a.contenu)) {
          for (Observateur* o : observateurs_) o->enregistrer(db_, *c);
        }
      }
      // The actions of the batches made durable so far have all run.
      instructions_->obtenir(db_, "UPDATE etat SET valeur = ?1 WHERE cle = 'disque'")
          .lier(1, static_cast<std::int64_t>(disque_.load()))
          .executer();
      transaction.valider();
      for (Observateur* o : observateurs_) o->apresValidation();
    } catch (...) {
      // The code of the statement that failed, before the rollback replaces it.
      code = sqlite3_extended_errcode(db_);
      throw;
    }
  } catch (...) {
    if (code == SQLITE_OK) code = sqlite3_extended_errcode(db_);  // BEGIN itself failed
    if (erreurDuDisque(code)) noterDefaillance(lot.front().sequence, numero);
    throw;
  }
}

void Journal::noterEchec(std::uint64_t premier, std::uint64_t dernier, std::uint64_t lot) {
  const MutexLock garde(echecsVerrou_);
  if (echecs_.size() >= kEchecsRetenus) echecs_.erase(echecs_.begin());
  // A batch without records fails by its number only.
  if (premier == 0) {
    echecs_.push_back({1, 0, lot});
  } else {
    echecs_.push_back({premier, dernier, lot});
  }
}

void Journal::noterDefaillance(std::uint64_t sequence, std::uint64_t lot) {
  {
    const MutexLock garde(echecsVerrou_);
    if (defaillant_.load()) return;
    sequenceDefaillance_ = sequence;
    lotDefaillance_ = lot;
    defaillant_.store(true);
  }
  console::ligne(kDefaillance);
}

void Journal::synchroniserWal() {
  if (walFd_ < 0) {
    walFd_ = ::open((chemin_ + "-wal").c_str(), O_RDONLY | O_CLOEXEC);
    if (walFd_ < 0) throw ErreurJournal("open " + chemin_ + "-wal");
  }
  if (::fdatasync(walFd_) != 0) throw ErreurJournal("fdatasync " + chemin_ + "-wal");
}

void Journal::rendreDurable(std::vector<Commis>& commis) {
  if (commis.empty()) return;
  try {
    std::vector<std::string> faits;
    for (const Commis& c : commis) {
      for (const std::string& chemin : c.synchronisations) {
        if (std::find(faits.begin(), faits.end(), chemin) != faits.end()) continue;
        synchroniser(chemin);
        faits.push_back(chemin);
      }
    }
    // One flush for every transaction written to the WAL before it.
    const bool ecrit =
        std::any_of(commis.begin(), commis.end(), [](const Commis& c) { return c.premier != 0; });
    if (ecrit) synchroniserWal();
  } catch (const std::exception& e) {
    console::ligne(std::string("wiki.db : ") + e.what());
    for (const Commis& c : commis) noterEchec(c.premier, c.pris.dernier, c.pris.lot);
    // A flush that failed may have lost what it held, and nothing says what: the disk
    // has failed from the first of these batches on.
    const Commis& premier = commis.front();
    noterDefaillance(premier.premier != 0 ? premier.premier : premier.pris.dernier + 1,
                     premier.pris.lot);
  }
  // The changes stand in memory whatever the commit did: their disk side follows, each
  // directory it touched flushed once.
  {
    const actionsdisque::Synchronisation synchronisation;
    for (Commis& c : commis) {
      for (auto& [sequence, action] : c.actions) action();
    }
  }
  disque_.store(commis.back().pris.dernier);
  publier(commis.back().pris.dernier, commis.back().pris.lot);
}

void Journal::remettre(Commis commis) {
  const MutexLock garde(durabiliteVerrou_);
  commis_.push_back(std::move(commis));
  durabiliteSignal_.signal();
}

void Journal::attendreDurabilite() {
  const MutexLock garde(durabiliteVerrou_);
  while (!commis_.empty() || enCours_) durabiliteFinie_.wait(durabiliteVerrou_);
}

void Journal::committerEtRendreDurable() {
  attendreDurabilite();
  std::vector<Commis> commis;
  commis.push_back(committer());
  rendreDurable(commis);
}

void Journal::durabilite() {
  priorite::demanderPrioriteHaute();
  std::vector<Commis> commis;
  for (;;) {
    {
      const MutexLock garde(durabiliteVerrou_);
      enCours_ = false;
      durabiliteFinie_.signalAll();
      while (commis_.empty() && !arret_.load()) durabiliteSignal_.wait(durabiliteVerrou_);
      if (commis_.empty()) return;
      commis.swap(commis_);
      enCours_ = true;
    }
    rendreDurable(commis);
    commis.clear();
  }
}

void Journal::publier(std::uint64_t dernier, std::uint64_t lot) {
  // A save's commit and the committing thread's may publish in either order: each value
  // only grows.
  const auto porter = [](std::atomic<std::uint64_t>& valeur, std::uint64_t nouvelle) {
    if (nouvelle > valeur.load()) valeur.store(nouvelle);
  };
  std::vector<Attendant*> servis;
  {
    const MutexLock garde(attendantsVerrou_);
    porter(valide_, dernier);
    porter(lotsFinis_, lot);
    const auto restants =
        std::partition(attendants_.begin(), attendants_.end(),
                       [this](Attendant* a) { return !servi(a->sequence, a->lot); });
    servis.assign(restants, attendants_.end());
    attendants_.erase(restants, attendants_.end());
  }
  // A tree: this thread wakes the first kEveils writers, each woken writer kEveils more,
  // so the wake-ups of a large batch neither hold up the next commit nor wait for each
  // other long (a wake-up costs the waker some microseconds, the woken one a core).
  for (std::size_t i = 0; i < servis.size(); ++i) {
    for (std::size_t k = 0; k < kEveils; ++k) {
      const std::size_t enfant = kEveils + kEveils * i + k;
      servis[i]->enfants[k] = enfant < servis.size() ? servis[enfant] : nullptr;
    }
  }
  for (std::size_t i = 0; i < kEveils && i < servis.size(); ++i) reveiller(servis[i]);
}

void Journal::reveiller(Attendant* attendant) {
  if (attendant == nullptr) return;
  attendant->servi.store(1, std::memory_order_release);
  // The woken writer may return at once and end its Attendant: nothing of it is read
  // after.
  attendant->servi.notify_one();
}

bool Journal::servi(std::uint64_t sequence, std::uint64_t lot) const {
  return valide_.load() >= sequence && lotsFinis_.load() >= lot;
}

int Journal::apresCommit(void* journal, sqlite3*, const char*, int pages) {
  auto* j = static_cast<Journal*>(journal);
  // A WAL shorter than what the last checkpoint copied has started again.
  int copie = j->copie_.load();
  if (pages < copie) {
    j->copie_.store(0);
    copie = 0;
  }
  if (pages - copie < kPagesPointDeControle) return SQLITE_OK;
  // The committing thread finishes a checkpoint once the WAL is long; other threads (a
  // save, the search index built at start) leave it to the checkpointing thread.
  if (tlsCommitteur && pages >= kPagesFinir) j->finir_.store(true);
  j->demandesPoint_.fetch_add(1);
  j->demandesPoint_.notify_one();
  return SQLITE_OK;
}

void Journal::committeur() {
  // Every writer waits for this thread: it runs as soon as a core frees.
  priorite::demanderPrioriteHaute();
  tlsCommitteur = true;
  // The value before any writer asked: a request made before this thread runs counts.
  std::uint32_t vues = 0;
  for (;;) {
    demandes_.wait(vues);
    if (arret_.load()) return;
    vues = demandes_.load();
    {
      const MutexLock role(commitVerrou_);
      remettre(committer());
    }
    if (finir_.exchange(false)) {
      // No commit runs meanwhile: what the checkpointing thread left is copied, and the
      // next commit writes the WAL again from its start. While that thread copies, the
      // next long commit asks again.
      const MutexLock role(commitVerrou_);
      if (pointVerrou_.tryLock()) {
        copierWal(db_);
        pointVerrou_.unlock();
      }
    }
  }
}

void Journal::pointeur() {
  std::uint32_t vues = 0;
  for (;;) {
    demandesPoint_.wait(vues);
    if (arret_.load()) return;
    vues = demandesPoint_.load();
    const MutexLock point(pointVerrou_);
    copierWal(dbPoint_);
  }
}

void Journal::copierWal(sqlite3* db) {
  int log = 0;
  int copie = 0;
  if (sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &copie) ==
      SQLITE_OK) {
    copie_.store(copie);
  }
}

void Journal::valider(std::uint64_t sequence, std::uint64_t lot) {
  if (sequence == 0 && lot == 0) {
    const MutexLock garde(attenteVerrou_);
    lot = lot_;
  }
  Attendant moi{sequence, lot};
  bool attendre;
  {
    const MutexLock garde(attendantsVerrou_);
    attendre = !servi(sequence, lot);
    if (attendre) attendants_.push_back(&moi);
  }
  if (attendre) {
    // A change already taken by the commit that runs needs no other one.
    if (sequence > prisJusqua_.load() || lot > lotPris_.load()) {
      demandes_.fetch_add(1);
      demandes_.notify_one();
    }
    while (moi.servi.load(std::memory_order_acquire) == 0) {
      moi.servi.wait(0, std::memory_order_acquire);
    }
    const std::array<Attendant*, kEveils> enfants = moi.enfants;
    for (Attendant* enfant : enfants) reveiller(enfant);
  }
  const MutexLock garde(echecsVerrou_);
  if (defaillant_.load() && (sequence >= sequenceDefaillance_ || lot >= lotDefaillance_)) {
    throw ErreurJournal("wiki.db : le changement n'a pas pu être écrit");
  }
  for (const Echec& e : echecs_) {
    if ((sequence >= e.premier && sequence <= e.dernier) || (lot != 0 && lot == e.lot)) {
      throw ErreurJournal("wiki.db : le changement n'a pas pu être écrit");
    }
  }
}

Journal::Reprise Journal::lireReprise() {
  const MutexLock garde(commitVerrou_);
  Reprise reprise;
  try {
    const std::int64_t enregistre = lireEtat("enregistre");
    reprise.disque = static_cast<std::uint64_t>(lireEtat("disque"));
    Instruction r(
        db_, "SELECT sequence, donnees FROM changements WHERE sequence > ?1 ORDER BY sequence");
    r.lier(1, enregistre);
    while (r.pas()) {
      const auto sequence = static_cast<std::uint64_t>(r.entier(0));
      std::optional<Contenu> contenu = decoder(r.texte(1));
      if (!contenu) {
        console::ligne(std::string(kTronque) + std::to_string(sequence) + ".");
        ++reprise.tronques;
        continue;
      }
      reprise.enregistrements.push_back({sequence, std::move(*contenu)});
    }
  } catch (const std::runtime_error& e) {
    throw ErreurJournal(phraseIllisible(raison(e)));
  }
  return reprise;
}

Journal::Sauvegarde::Sauvegarde(Journal& journal) : journal_(journal) {
  journal_.commitVerrou_.lock();
  try {
    journal_.committerEtRendreDurable();
  } catch (...) {
    journal_.commitVerrou_.unlock();
    throw;
  }
}

Journal::Sauvegarde::~Sauvegarde() { journal_.commitVerrou_.unlock(); }

void Journal::Sauvegarde::marquer(const std::vector<Contenu>& gardes) {
  Journal& j = journal_;
  // The save holds the committing role for its whole life.
  j.commitVerrou_.assertHeld();
  std::uint64_t marque;
  std::uint64_t premiere;
  {
    const MutexLock garde(j.attenteVerrou_);
    marque = j.prochaine_ - 1;
    premiere = j.prochaine_;
    j.prochaine_ += gardes.size();
    j.prisJusqua_.store(j.prochaine_ - 1);
  }
  try {
    Transaction transaction(j.db_);
    Instruction supprimer(j.db_, "DELETE FROM changements WHERE sequence <= ?1");
    supprimer.lier(1, static_cast<std::int64_t>(marque)).executer();
    Instruction inserer(j.db_, "INSERT INTO changements (sequence, donnees) VALUES (?1, ?2)");
    std::uint64_t sequence = premiere;
    for (const Contenu& c : gardes) {
      inserer.lier(1, static_cast<std::int64_t>(sequence++)).lierBlob(2, encoder(c)).executer();
    }
    Instruction etat(j.db_, "UPDATE etat SET valeur = ?1 WHERE cle IN ('enregistre', 'disque')");
    etat.lier(1, static_cast<std::int64_t>(marque)).executer();
    transaction.valider();
  } catch (const ErreurSql& e) {
    throw ErreurJournal(e.raison());
  }
  j.synchroniserWal();
  j.disque_.store(premiere + gardes.size() - 1);
  j.publier(j.disque_.load(), 0);
  // The removed records leave the file: its size follows what is still needed.
  const MutexLock point(j.pointVerrou_);
  sqlite3_exec(j.db_, "PRAGMA incremental_vacuum", nullptr, nullptr, nullptr);
  sqlite3_exec(j.db_, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
}

// The role is held from the constructor to the destructor, which the analysis cannot follow.
Journal::Instantane::Instantane(Journal& journal) NO_THREAD_SAFETY_ANALYSIS : journal_(journal) {
  journal_.commitVerrou_.lock();
  // Written into the WAL only: the flush and the disk actions wait for rendreDurable.
  commis_.push_back(journal_.committer());
}

Journal::Instantane::~Instantane() NO_THREAD_SAFETY_ANALYSIS {
  if (!durable_) {
    try {
      rendreDurable();
    } catch (const ErreurJournal&) {
      // The writers of the batch are told; the backup has already failed.
    }
  }
  journal_.commitVerrou_.unlock();
}

void Journal::Instantane::rendreDurable() {
  journal_.commitVerrou_.assertHeld();
  durable_ = true;
  const Pris pris = commis_.front().pris;
  // The batches handed over before this one are durable and their actions done first.
  journal_.attendreDurabilite();
  journal_.rendreDurable(commis_);
  const MutexLock garde(journal_.echecsVerrou_);
  for (const Echec& e : journal_.echecs_) {
    if (e.lot == pris.lot) throw ErreurJournal("wiki.db : le dernier lot n'a pas pu être écrit");
  }
}

void Journal::Instantane::copier(const std::string& destination) {
  sqlite3* copie = nullptr;
  std::string erreur;
  if (sqlite3_open_v2(destination.c_str(), &copie, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                      nullptr) != SQLITE_OK) {
    erreur = copie != nullptr ? sqlite3_errmsg(copie) : "sqlite3_open";
  } else {
    // The copy is synced with the archive that holds it, not page by page.
    sqlite3_exec(copie, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
    const Lecture lecture = journal_.lecture();
    sqlite3_backup* b = sqlite3_backup_init(copie, "main", lecture.db(), "main");
    if (b == nullptr) {
      erreur = sqlite3_errmsg(copie);
    } else {
      const int r = sqlite3_backup_step(b, -1);
      sqlite3_backup_finish(b);
      if (r != SQLITE_DONE) erreur = sqlite3_errstr(r);
    }
  }
  if (copie != nullptr && sqlite3_close(copie) != SQLITE_OK && erreur.empty()) {
    erreur = "sqlite3_close";
  }
  if (!erreur.empty()) throw ErreurJournal("copie de wiki.db : " + erreur);
}

// Held or not as obtenue_ says, which the analysis cannot follow across the two.
Journal::Exclusivite::Exclusivite(Journal& journal) NO_THREAD_SAFETY_ANALYSIS : journal_(journal) {
  // The committing thread and a save hold commitVerrou_ only while they write.
  obtenue_ = journal_.commitVerrou_.tryLock();
}

Journal::Exclusivite::~Exclusivite() NO_THREAD_SAFETY_ANALYSIS {
  if (obtenue_) journal_.commitVerrou_.unlock();
}

bool Journal::Exclusivite::aJour() const {
  const MutexLock garde(journal_.attenteVerrou_);
  return journal_.attente_.empty();
}

void Journal::Exclusivite::committerAttente() {
  // Called only with the role obtained.
  journal_.commitVerrou_.assertHeld();
  journal_.committerEtRendreDurable();
}

Journal::Lecture Journal::lecture() {
  try {
    return lectures_.prendre();
  } catch (const ErreurSql& e) {
    throw ErreurJournal(phraseIllisible(e.raison()));
  }
}

}  // namespace store
