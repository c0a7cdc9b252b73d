#pragma once

#include <string>

// The settings of the server, read from the text file `parametres` in the working
// directory: lines "nom=valeur"; blank lines and lines starting with "#" are ignored.
// A missing file gives the defaults; an unknown key, a line without "=" or a bad value
// is reported on the console in one sentence and the default is kept.
struct Parametres {
  static constexpr const char* kFichier = "parametres";
  static constexpr const char* kAdresseDiffusionParDefaut = "10.0.2.255";
  static constexpr int kDelaiInactiviteParDefaut = 900;
  static constexpr long long kTailleMaxArticleParDefaut = 67108864;
  // The two values of a yes/no setting.
  static constexpr const char* kOui = "oui";
  static constexpr const char* kNon = "non";
  static constexpr int kRevisionsMaxParDefaut = 0;
  static constexpr int kModificationsJoursParDefaut = 90;
  static constexpr int kCorbeilleJoursParDefaut = 30;
  static constexpr int kRechercheLotParDefaut = 1000;
  static constexpr int kRecherchePauseParDefaut = 0;
  static constexpr int kConnexionsMaxParDefaut = 100;
  static constexpr int kConnexionsMaxLimite = 10000;
  static constexpr const char* kDroitsDefautParDefaut = "111111111";
  static constexpr double kSauvegardeHeuresParDefaut = 24;
  static constexpr double kSauvegardeHeuresLimite = 8760;
  static constexpr int kSauvegardesMaxParDefaut = 7;

  // IPv4 address the announce datagram is sent to (key adresse_diffusion).
  std::string adresseDiffusion = kAdresseDiffusionParDefaut;
  // Seconds a text exchange waits for its client before it ends (key delai_inactivite).
  int delaiInactivite = kDelaiInactiviteParDefaut;
  // Largest article text an upload accepts, in bytes (key taille_max_article).
  long long tailleMaxArticle = kTailleMaxArticleParDefaut;
  // Whether every text sent to a client is also written on the console (key
  // trace_envois, "oui" or "non").
  bool traceEnvois = true;
  // Revisions kept per article, 0 for all (key revisions_max).
  int revisionsMax = kRevisionsMaxParDefaut;
  // Days a recent change is kept (key modifications_jours).
  int modificationsJours = kModificationsJoursParDefaut;
  // Days a removed node stays in the trash, restorable (key corbeille_jours).
  int corbeilleJours = kCorbeilleJoursParDefaut;
  // Articles written per transaction when the search index is built in the background
  // (key recherche_lot): larger builds faster, smaller holds the commits of the changes
  // for less time.
  int rechercheLot = kRechercheLotParDefaut;
  // Milliseconds the background build of the search index rests between two of its
  // transactions (key recherche_pause_ms), leaving the disk to a busy server.
  int recherchePause = kRecherchePauseParDefaut;
  // Connections served at once (key connexions_max, 1 to 10000): each holds a slot, a
  // thread, and a message thread once identified; the one after is told the server is full.
  int connexionsMax = kConnexionsMaxParDefaut;
  // The nine rights flags of the nodes that mkCat and mkArt create (key droits_defaut,
  // nine "0" or "1" in the order of mdCatD).
  std::string droitsDefaut = kDroitsDefautParDefaut;
  // Hours between two automatic backups (key sauvegarde_heures, 0 to 8760, decimals
  // allowed: 0.5 is half an hour); 0 for none.
  double sauvegardeHeures = kSauvegardeHeuresParDefaut;
  // Archives kept in sauvegardes/, the oldest removed first (key sauvegardes_max, 1 to
  // 10000).
  int sauvegardesMax = kSauvegardesMaxParDefaut;

  static Parametres charger(const std::string& chemin = kFichier);
};
