#include "client/options.h"

#include <arpa/inet.h>

#include <cstdlib>

namespace {

// A whole decimal number in [minimum, maximum], or -1.
int nombre(const std::string& texte, int minimum, int maximum) {
  // Nine digits at most keep the value within 999999999, which fits a 32-bit int, so atoi cannot
  // overflow.
  if (texte.empty() || texte.size() > 9) return -1;
  for (char c : texte) {
    // A sign, a space or a decimal point is refused too, so "-5" and "1.5" both give -1.
    if (c < '0' || c > '9') return -1;
  }
  const int valeur = std::atoi(texte.c_str());
  // -1 can signal failure only because the callers pass a minimum of 1. Leading zeros are
  // accepted: "0080" gives 80.
  return valeur < minimum || valeur > maximum ? -1 : valeur;
}

// Starts from fresh defaults, so nothing read before the bad argument reaches the caller.
Options erreur(const std::string& phrase) {
  Options o;
  o.mode = Options::Mode::kErreur;
  o.erreur = phrase;
  return o;
}

}  // namespace

Options lireOptions(const std::vector<std::string>& arguments) {
  Options o;
  bool hoteDonne = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    const bool suivant = i + 1 < arguments.size();
    if (a == "--help" || a == "-h") {
      o.mode = Options::Mode::kAide;
    } else if (a == "--port" || a == "--delai") {
      const int valeur = suivant ? nombre(arguments[i + 1], 1, a == "--port" ? 65535 : 86400) : -1;
      if (valeur < 0) return erreur("L'option " + a + " attend un nombre entier positif.");
      (a == "--port" ? o.port : o.delaiReponse) = valeur;
      ++i;
    } else if (a == "--script") {
      if (!suivant) return erreur("L'option --script attend un fichier.");
      o.script = arguments[++i];
    } else if (a == "--diffusion") {
      in_addr_t adresse{};
      if (!suivant || ::inet_pton(AF_INET, arguments[i + 1].c_str(), &adresse) != 1) {
        return erreur("L'option --diffusion attend une adresse IPv4.");
      }
      o.diffusion = arguments[++i];
    } else if (a == "--discover") {
      o.mode = o.mode == Options::Mode::kAide ? o.mode : Options::Mode::kDecouverte;
      if (suivant && nombre(arguments[i + 1], 1, 3600) > 0) {
        o.secondesDecouverte = nombre(arguments[++i], 1, 3600);
      }
    } else if (a.starts_with("-")) {
      return erreur("Option inconnue : " + a + " (voir wikiclient --help).");
    } else if (hoteDonne) {
      return erreur("Un seul serveur à la fois : " + a + " est en trop.");
    } else {
      o.hote = a;
      hoteDonne = true;
    }
  }
  return o;
}

const char* texteAide() {
  return R"(NOM
    wikiclient - client en terminal du wiki du réseau local

SYNOPSIS
    wikiclient [--port N] [--delai S] [--script FICHIER] [HÔTE]
    wikiclient --discover [SECONDES] [--port N] [--diffusion ADRESSE]
    wikiclient --help

DESCRIPTION
    wikiclient se connecte au serveur wiki de HÔTE (127.0.0.1 par défaut) sur le port
    TCP N (12241 par défaut) et lui envoie les commandes tapées, une par ligne.

    Sur un terminal : invite « pseudo@root/catégorie> », édition de la ligne, historique
    dans ~/.wikiclient_history, complétion (Tab) des commandes et des noms de la
    catégorie courante. Les mots de passe sont demandés sans écho et envoyés sous forme
    d'empreinte SHA-1 : on ne voit ni ne tape jamais l'empreinte.

    En script (entrée standard qui n'est pas un terminal, ou --script FICHIER) : une
    commande par ligne ; « login NOM MOT_DE_PASSE » et « register NOM MOT_DE_PASSE »
    prennent le mot de passe en clair en argument. Chaque réponse est écrite sur sa
    propre ligne. Les lignes vides et celles qui commencent par « # » sont ignorées.

    Les messages des autres utilisateurs s'affichent dès leur arrivée, précédés de
    « [message] », et les avis du serveur précédés de « [avis] », sans casser la ligne
    en cours de saisie. Un texte arrivé sans qu'aucune commande ne l'attende est précédé
    de « [serveur] ».

OPTIONS
    --port N          port du serveur (12241), et port d'écoute de --discover
    --delai S         secondes d'attente d'une réponse avant d'abandonner (30)
    --script FICHIER  lit les commandes dans FICHIER
    --discover [S]    envoie la question « Qui est là ? » sur le port UDP de l'adresse
                      de diffusion, écoute S secondes (3) les réponses et les annonces
                      « Salut !! » des serveurs et écrit l'adresse de chacun, une fois
    --diffusion A     adresse de diffusion de --discover (255.255.255.255)
    --help            cette aide

COMMANDES
    Les chemins sont relatifs à la catégorie courante ; un chemin qui commence par le
    nom de la racine (root) ou par « / » est absolu ; « .. » remonte. Un NOM peut
    désigner un élément d'une autre catégorie (« cours/notes »). Les guillemets
    regroupent un argument qui contient des espaces.

    register NOM, login NOM     crée un compte / s'identifie
    who                         utilisateurs connectés
    ls [CHEMIN], cd CHEMIN, pwd parcours des catégories (cd vérifie avant d'y aller)
    lsDroit [CHEMIN]            propriétaires et droits des éléments
    find NOM, findR NOM         recherche ici / ici et en dessous
    cat NOM                     affiche un article
    mkCat NOM, mdCat NOM NOUVEAU, rmCat NOM
    mdCatD NOM DROITS, mdArtD NOM DROITS
                                DROITS : neuf 0 ou 1 dans l'ordre
                                deu dlu dsu deg dlg dsg deo dlo dso
    mkArt NOM [FICHIER]         crée un article : texte du FICHIER, ou écrit dans
                                l'éditeur ($VISUAL, $EDITOR, sinon vi)
    mdArt NOM [NOUVEAU] [-a]    renomme, ou (sans NOUVEAU) modifie le texte dans
                                l'éditeur ; -a attend que l'article soit libre
    rmArt NOM [-a]              supprime un article
    joindre FICHIER [NOM]       joint un fichier local (toute valeur d'octet) à la
                                catégorie courante ; fichiers [CHEMIN] les liste
    telecharger NOM [FICHIER]   écrit un fichier joint ; rmFichier NOM le supprime
    mkGrp G, rmGrp G, mdGrp G NOUVEAU, lsGroupe, lsMonGroupe (ou ls -mg)
    rjGrp G, accepter PSEUDO, quitGrp, uQuitGrp PSEUDO
    send PSEUDO MESSAGE...      envoie un message (sans « # »)
    bannir PSEUDO, bannirArticle NOM
    lsTextesEnAttenteBannis, debanTextesEnAttenteBannis NOM, debanUti PSEUDO,
    enregistrer, sauvegarde, reboot, crash  (administrateur)
    help [COMMANDE], quit

ENVIRONNEMENT
    VISUAL, EDITOR    éditeur des textes d'articles (lancé par /bin/sh)
    HOME              emplacement de l'historique
    TMPDIR            dossier du fichier temporaire (privé, supprimé après usage)

STATUT DE SORTIE
    0 en fin normale ; 1 si la connexion a échoué ou a été fermée avant la fin par le
    serveur ; 2 pour une erreur d'options. Avec --discover : 0 si au moins un serveur
    a été entendu, 1 sinon.

LIMITES
    Le protocole n'a pas de délimitation des messages : un avis collé à une réponse est
    séparé sur ses marques « 98# » et « 99# » ; une réponse collée derrière un avis
    reste à la fin de celui-ci. Un avis arrivé au milieu du texte d'un article lu par
    cat ou mdArt se mêle à ce texte.
)";
}
