#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

// What the features that keep their data in wiki.db (revision history, recent changes,
// the search index) learn of each confirmed change to the document tree. The durable
// record of a change is written in the same transaction as what these observers write,
// so history and index never hold what a save or a replay would not bring back.
namespace store {

enum class Sorte {
  kCreationCategorie,  // chemin: the new category's path
  kCreationArticle,    // chemin: the new article's path; texte: its first text
  kTexte,              // chemin: the article; texte: its new text (mdArt's upload)
  kRenommage,          // chemin: the node's path before; nouveauNom: its new name
  // chemin: the removed node (a category takes its subtree along); texte: what it was
  // (encoderArbre), which the trash keeps; empty in the records of older servers.
  kSuppression,
  kDroits,        // chemin: the node whose nine flags changed
  kRestauration,  // chemin: the article; texte: the restored text; revision: N
  kDeplacement,   // chemin: the node's path before; nouveauNom: its whole path after
  // chemin: the node brought back from the trash; texte: what it was (encoderArbre);
  // revision: its entry in the trash.
  kRetablissement,
  // chemin: the category; nouveauNom: the file's name; empreinte, taille, type: its
  // content (a name already attached is replaced, its former content kept as a version).
  kFichierJoint,
  kFichierSupprime,  // chemin: the category; nouveauNom: the file's name (every version)
};

// One confirmed change to a node, as its requester made it.
struct Changement {
  Sorte sorte = Sorte::kTexte;
  bool categorie = false;  // the node is a category (false: an article)
  std::string chemin;      // "root/cours/notes": the node's path before the change
  std::string nouveauNom;  // kRenommage: the new name; kDeplacement: the new path
  std::string texte;       // kCreationArticle, kTexte, kRestauration, kSuppression, kRetablissement
  std::string auteur;      // the requester's name
  std::int64_t date = 0;   // seconds since the epoch, taken when the change was made
  int revision = 0;        // kRestauration: the revision restored; kRetablissement: the entry
  // kCreationCategorie, kCreationArticle, kDroits: the nine flags after the change, '1' or
  // '0' each, in the order deu dlu dsu deg dlg dsg deo dlo dso.
  std::string droits;
  // kFichierJoint: the content's SHA-256 (hexadecimal), its size in bytes and its kind.
  std::string empreinte;
  std::int64_t taille = 0;
  std::string type;
};

// The node path a change leaves the node at: kRenommage's and kDeplacement's new path,
// the path itself for the other kinds.
std::string cheminApres(const Changement& changement);

// One node of a removed subtree, as the trash keeps it and a restore makes it again.
struct NoeudConserve {
  std::string chemin;  // below the removed node: "" for it, "/a/b" for a node in it
  bool categorie = false;
  std::string proprietaire;
  std::string droits;  // the nine flags, as Changement::droits
  std::string texte;   // an article's text
};

// A subtree in pre-order (a category before what it holds), as bytes and back. Each node
// begins with its kind; a later feature that keeps more of a node (its attached files)
// adds a kind of its own after the nodes it belongs to, which older readers refuse.
std::string encoderArbre(const std::vector<NoeudConserve>& noeuds);
std::optional<std::vector<NoeudConserve>> decoderArbre(std::string_view octets);
// What the follows feature records beside the document changes: its own rows in
// wiki.db, written in the transaction of the change that made them (a follow, a notice
// kept for an absent follower, the notices delivered at an identification). Not kept
// among the records to replay: the feature's tables are the whole state.
enum class SorteSuivi {
  kSuivre,        // utilisateur follows chemin
  kNePlusSuivre,  // utilisateur no longer follows chemin
  kAttente,       // the notice `texte` of a change to chemin waits for each of `absents`
  kRemis,         // utilisateur got his waiting notices up to number `jusqua`
};

struct Suivi {
  SorteSuivi sorte = SorteSuivi::kSuivre;
  std::string utilisateur;
  std::string chemin;
  std::string texte;
  std::int64_t date = 0;
  std::int64_t jusqua = 0;
  std::vector<std::string> absents;  // kAttente: the followers it waits for
};

// A feature that keeps data of its own in wiki.db. `enregistrer` runs inside the open
// transaction of the batch that records `changement`, on the database's one writing
// connection, with no server lock held; it throws (std::runtime_error) on a failed
// statement, which rolls the whole batch back and fails its replies.
class Observateur {
 public:
  virtual ~Observateur() = default;
  // Creates this feature's tables when they are missing (inside a transaction).
  virtual void creerSchema(sqlite3* db) = 0;
  virtual void enregistrer(sqlite3* db, const Changement& changement) = 0;
  // The follows feature's records, in the same transaction; others ignore them.
  virtual void enregistrerSuivi(sqlite3* /*db*/, const Suivi& /*suivi*/) {}
  // Once the transaction of a batch is committed, before any of its changes is
  // confirmed; on the writer's thread.
  virtual void apresValidation() {}
};

}  // namespace store
