#pragma once

#include <optional>
#include <string>

// The command line of wikiweb.
struct OptionsWeb {
  std::string adresseEcoute = "0.0.0.0";
  std::string portEcoute = "8080";
  std::string hoteServeur = "127.0.0.1";
  std::string portServeur = "12241";
  int delaiMinutes = 30;
  int fils = 0;  // 0: one per hardware thread
  std::string certificat;
  std::string cle;
  int parAdresse = 16;      // connections of one address not signed in
  int parUtilisateur = 64;  // connections of one signed-in user
  std::string mandataire;   // the reverse proxy whose X-Forwarded-For is believed
  std::string secret;       // the file of the anti-forgery tokens' key; empty: random
  // The account through which visitors not signed in read, and the file of its password
  // (both or neither; empty: visitors read nothing).
  std::string invite;
  std::string motDePasseInvite;
  bool aide = false;
};

inline constexpr const char* kUsageWeb =
    "usage : wikiweb [--ecoute ADRESSE:PORT] [--serveur HOTE:PORT] [--delai MINUTES]\n"
    "                [--fils N] [--certificat FICHIER --cle FICHIER] [--par-adresse N]\n"
    "                [--par-utilisateur N] [--mandataire ADRESSE] [--secret FICHIER]\n"
    "                [--invite NOM --invite-mot-de-passe FICHIER] [--help]\n"
    "\n"
    "Le wiki dans un navigateur : un serveur HTTP qui parle au serveur du wiki.\n"
    "  --ecoute ADRESSE:PORT   adresse d'écoute (par défaut 0.0.0.0:8080)\n"
    "  --serveur HOTE:PORT     serveur du wiki (par défaut 127.0.0.1:12241)\n"
    "  --delai MINUTES         une session inactive se ferme après ce délai (par défaut 30)\n"
    "  --fils N                nombre de fils d'exécution (par défaut un par cœur)\n"
    "  --certificat FICHIER    certificat TLS (PEM) : le site est servi en HTTPS\n"
    "  --cle FICHIER           clé privée du certificat (PEM)\n"
    "  --par-adresse N         connexions d'une adresse sans compte connecté (par défaut 16)\n"
    "  --par-utilisateur N     connexions d'un utilisateur connecté (par défaut 64)\n"
    "  --mandataire ADRESSE    mandataire inverse dont l'en-tête X-Forwarded-For fait foi\n"
    "  --secret FICHIER        clé des jetons des formulaires (32 octets au moins ;\n"
    "                          par défaut une clé tirée au hasard au démarrage)\n"
    "  --invite NOM            les visiteurs sans compte lisent le wiki avec les droits\n"
    "                          de ce compte (par défaut ils ne voient que la connexion)\n"
    "  --invite-mot-de-passe FICHIER\n"
    "                          fichier du mot de passe de ce compte (sa première ligne)\n"
    "  --help                  affiche cette aide\n";

// The options of `argv`; nullopt with `*erreur` set to one sentence when they are wrong.
std::optional<OptionsWeb> lireOptionsWeb(int argc, char** argv, std::string* erreur);
