#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class GroupeComposite;
class Groupe;
class Utilisateur;

// Console texts of the accounts store.
inline constexpr std::string_view kLectureUtilisateursImpossible =
    "Impossible d'ouvrir le fichier des utilisateurs en lecture !";
inline constexpr std::string_view kEcritureUtilisateursImpossible =
    "Impossible d'ouvrir le fichier des utilisateurs en écriture !";
inline constexpr std::string_view kLectureGroupesImpossible =
    "Impossible d'ouvrir le fichier des groupes en lecture !";
inline constexpr std::string_view kEcritureGroupesImpossible =
    "Impossible d'ouvrir le fichier des groupes en écriture !";
// The files of the accounts in the data directory.
inline constexpr const char* kFichierUtilisateurs = "utilisateurs";
inline constexpr const char* kFichierInfosServeur = "infos_serveur";
inline constexpr const char* kFichierGroupes = "groupes";
inline constexpr std::string_view kSeparateurHistorique =
    "----------------------JOUR.MOIS.ANNEE---------------------";

// The four answers of a first start: the administrator's pseudonym and password (in
// clear: the registry keeps its digest text), the names of the root and banned groups.
struct ReponsesConfiguration {
  std::string nomAdmin;
  std::string motDePasse;
  std::string groupeRacine;
  std::string groupeBannis;
};

// Asked by the registry when the data directory holds no usable identity; nothing when
// the answers cannot be had. The program supplies it (the console dialogue).
using DemandeConfiguration = std::function<std::optional<ReponsesConfiguration>()>;

// Thrown by the registry's constructor when a first start gets no answers.
class ConfigurationAbsente : public std::runtime_error {
 public:
  ConfigurationAbsente() : std::runtime_error("configuration du premier démarrage absente") {}
};

// Results of password checks made ahead, with no server lock held: each stored password
// field checked, and whether the password matched it.
using VerificationsFaites = std::vector<std::pair<std::string, bool>>;

// Pairs an owner's name with the group read for it (null when the group line named no
// existing parent).
struct LienProprietaire {
  std::string nom;
  Groupe* groupe;
};

// The registry of accounts: the root group, the banned group, the administrator, every
// group and user, and their files in the working directory: `infos_serveur`,
// `utilisateurs`, `groupes` and `Utilisateur/<name>`.
//
// Ownership: the registry owns every node it creates (groups, users, the administrator),
// removed groups included (a pending group may still name one); all are destroyed with
// the registry, each once.
//
// Look-ups by name cost the same with 10 or 100,000 users: the registry keeps, per name,
// the users it created, and places each in the order of the walk that the look-up is
// defined by (root group's tree, administrator, banned group's tree) from the ranks its
// groups keep; the last one in that order wins, as for the walk.
//
// Contract: built on one thread before any connection exists. Afterwards every
// operation requires the server-wide lock held by the caller: shared for the look-ups,
// listings and writers of files, exclusive for the operations that create nodes. No lock
// is taken inside, except each user's history lock.
class HierarchieUtilisateur {
 public:
  // Creates the root group "utilisateurs" and the banned group "Bannis", creates the
  // directory `Utilisateur/` when missing, reads `infos_serveur` (or, when it names no
  // administrator, asks `demande` and configures the server with its answers), makes the
  // administrator owner of the banned group then of the root group, then reads `groupes`
  // and `utilisateurs`. Throws ConfigurationAbsente, having written nothing, when the
  // answers are needed and `demande` is empty or gives none.
  explicit HierarchieUtilisateur(const DemandeConfiguration& demande = {});
  virtual ~HierarchieUtilisateur();
  HierarchieUtilisateur(const HierarchieUtilisateur&) = delete;
  HierarchieUtilisateur& operator=(const HierarchieUtilisateur&) = delete;

  // The digest text of `texte` (up to its first zero character): the five words in "%x"
  // form, 5 to 40 characters; the empty text (and a console line) on failure.
  virtual std::string cryptageSha1(std::string texte);
  // The user of that name whose stored password field the digest text `motDePasse`
  // matches (motdepasse::verifier: a scrypt derivation for a hashed field), or null.
  virtual Utilisateur* estUtilisateur(std::string nom, std::string motDePasse);
  // The same, where a field found in `faites` takes the result found there (only a field
  // changed since is derived again, under the caller's lock).
  Utilisateur* estUtilisateur(const std::string& nom, const std::string& motDePasse,
                              const VerificationsFaites& faites);
  // The stored password fields of the users of that name, for checks made ahead.
  std::vector<std::string> motsDePasseStockes(const std::string& nom) const;
  // The user of that name, or null. Banned users and the administrator included.
  virtual Utilisateur* estUtilisateur(std::string nom);
  // True when a new user name `nom` would pass for a name already in use: equal, once
  // folded (plierNom: case and Latin accents ignored), to the name of a user (banned users
  // and the administrator included) or of the root or banned group. One look-up.
  bool estNomPris(const std::string& nom) const;

  // Creates a group in `parent` (the root group when null) with that owner (may be
  // null). No check of the name.
  virtual Groupe* ajouterGroupe(std::string nom, Groupe* parent, Utilisateur* proprietaire);
  // Creates a user in `groupe` (the root group when null). No check of the name.
  virtual Utilisateur* ajouterUtilisateur(std::string nom, Groupe* groupe, std::string motDePasse,
                                          std::string ip, int port);

  // The store. Each returns true when its file was written; failures are reported on
  // the console. Rewrites are atomic; appends are in the file on return. Every password
  // field written is hashed (accounts/motdepasse.h): one of the old form is hashed on
  // the way, and a rewrite of `utilisateurs` also rewrites an `infos_serveur` read with
  // the old form.
  virtual bool enregistrerUtilisateursEnDur();
  virtual bool enregistrerUtilisateurEnDur(Utilisateur* u);
  virtual bool enregistrerInfosServeurEnDur();
  // Appends, for each user of the root group's tree, the entries recorded since the
  // last write of that user's history. True when every file was written.
  virtual bool enregistrerHistoriqueUtilisateurs();
  // Appends a block to `Utilisateur/<name>`: the separator line, then the entries
  // recorded since the last write (nothing when there are none; the file is still
  // created). A name that is not one safe path component is never used as a path: the
  // history is not written and the console says so.
  virtual bool enregistrerHistoriqueUtilisateur(Utilisateur* u);
  virtual void restaurerInfoServeurDuDur();
  virtual void restaurerUtilisateursDuDur();
  virtual bool enregistrerGroupesEnDur();
  virtual bool enregistrerGroupeEnDur(Groupe* g);
  virtual void restaurerGroupesDuDur();

  virtual Groupe* getGroupeRoot() const;
  // "[ name ] " per user standing directly in the root group.
  virtual std::string getUtilisateurs() const;
  // Never null once construction has finished.
  virtual Utilisateur* getAdmin() const;
  virtual const std::vector<LienProprietaire>& getProprioS() const;
  // Makes `u` owner of the group of the first owner link of its name that has a group,
  // and returns that group; null and no change when there is none.
  virtual Groupe* lierProprietaireGroupe(Utilisateur* u);
  virtual Groupe* getGroupeBannis() const;
  // The first start: creates the administrator in the root group, names both groups
  // and writes `infos_serveur`.
  virtual void configurerServeur(const ReponsesConfiguration& reponses);

 private:
  // Where a user stands last in the walk of the look-ups: the ranks from the top of the
  // walk down to the user; empty when the walk does not reach it.
  using CleParcours = std::vector<std::uint64_t>;
  CleParcours cleParcours(const Groupe* g, int profondeur) const;
  CleParcours cleParcours(const Utilisateur* u) const;
  // Whether the walk reaches the node at all (no allocation: the usual single candidate).
  bool estAtteint(const Groupe* g, int profondeur) const;
  bool estAtteint(const Utilisateur* u) const;
  // The last user of the walk among those of that name that satisfy `accepte`.
  template <typename Filtre>
  Utilisateur* dernierDuParcours(const std::string& nom, Filtre accepte) const;

  Utilisateur* creerUtilisateur(std::string nom, Groupe* groupe, std::string motDePasse,
                                std::string ip, int port);
  std::string ligneUtilisateur(const Utilisateur* u) const;
  // Replaces each stored field of the old form among `comptes` by its hash (spread over
  // the cores: a first save after an upgrade of the server hashes every account once).
  static void hacherAnciensMotsDePasse(const std::vector<Utilisateur*>& comptes);
  std::string ligneGroupe(const Groupe* g) const;
  // The group of that name for a line of the users file, or null.
  Groupe* groupePourLigne(const std::string& nom) const;

  std::vector<std::unique_ptr<GroupeComposite>> noeuds_;  // every node, in creation order
  Groupe* groupeRoot_ = nullptr;
  Groupe* groupeBannis_ = nullptr;
  Utilisateur* admin_ = nullptr;
  std::vector<LienProprietaire> proprioS_;
  // Owner name -> the group of its first owner link that has one.
  std::unordered_map<std::string, Groupe*> premierLien_;
  // Name -> the users of that name, in creation order.
  std::unordered_map<std::string, std::vector<Utilisateur*>> utilisateursParNom_;
  // Folded name (plierNom) -> how many users bear a name of that form.
  std::unordered_map<std::string, std::size_t> nomsPlies_;
  std::unordered_set<long> cles_;  // message keys in use
  // `infos_serveur` was read with the administrator's password of the old form: the
  // next rewrite of `utilisateurs` rewrites it too, hashed.
  std::atomic<bool> infosAncienneForme_{false};
};
