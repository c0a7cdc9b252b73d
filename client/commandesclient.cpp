#include "client/commandesclient.h"

#include <algorithm>

namespace {

// Squared in decouperLigne to 9801, the word count that stands for no limit.
constexpr int kIllimite = 99;

const std::vector<CommandeClient> kCommandes = {
    {"register", 1, 2, false, "register NOM",
     "crée un compte et s'identifie avec (le mot de passe est demandé sans écho ; en script : "
     "register NOM MOT_DE_PASSE)"},
    {"login", 1, 2, false, "login NOM",
     "s'identifie (le mot de passe est demandé sans écho ; en script : login NOM MOT_DE_PASSE)"},
    {"motDePasse", 0, 2, false, "motDePasse",
     "change votre mot de passe (l'ancien puis deux fois le nouveau, demandés sans écho ; en "
     "script : motDePasse ANCIEN NOUVEAU)"},
    {"who", 0, 0, false, "who", "liste les utilisateurs connectés"},
    {"ls", 0, 1, false, "ls [CHEMIN] | ls -mg",
     "liste une catégorie (la catégorie courante par défaut)"},
    {"cd", 1, 1, false, "cd CHEMIN", "change de catégorie courante (cd .. remonte)"},
    {"pwd", 0, 0, false, "pwd", "affiche la catégorie courante"},
    {"lsDroit", 0, 1, false, "lsDroit [CHEMIN]",
     "liste les propriétaires et droits d'une catégorie"},
    {"find", 1, 1, false, "find NOM", "cherche NOM dans la catégorie courante"},
    {"findR", 1, 1, false, "findR NOM", "cherche NOM dans la catégorie courante et en dessous"},
    {"chercher", 1, 1, true, "chercher MOTS...",
     "cherche les articles dont le texte ou le nom contient tous les MOTS, dans la catégorie "
     "courante et en dessous (MOT* : un préfixe ; \"MOTS\" : une expression)"},
    {"cat", 1, 1, false, "cat NOM", "affiche un article"},
    {"mkCat", 1, 1, false, "mkCat NOM", "crée une catégorie"},
    {"mdCat", 2, 2, false, "mdCat NOM NOUVEAU", "renomme une catégorie"},
    {"mdCatD", 2, 2, false, "mdCatD NOM DROITS",
     "change les droits d'une catégorie : neuf 0 ou 1 dans l'ordre deu dlu dsu deg dlg dsg deo "
     "dlo dso"},
    {"rmCat", 1, 1, false, "rmCat NOM", "supprime un élément d'une catégorie"},
    {"mkArt", 1, 2, false, "mkArt NOM [FICHIER]",
     "crée un article avec le texte du fichier, ou celui écrit dans l'éditeur"},
    {"mdArt", 1, 3, false, "mdArt NOM [NOUVEAU] [-a]",
     "renomme un article, ou modifie son texte dans l'éditeur (sans NOUVEAU) ; -a attend qu'il "
     "soit libre"},
    {"mdArtD", 2, 2, false, "mdArtD NOM DROITS",
     "change les droits d'un article : neuf 0 ou 1 dans l'ordre deu dlu dsu deg dlg dsg deo dlo "
     "dso"},
    {"rmArt", 1, 2, false, "rmArt NOM [-a]", "supprime un article ; -a attend qu'il soit libre"},
    {"historique", 1, 1, false, "historique NOM",
     "liste les révisions d'un article, la plus récente d'abord"},
    {"catRevision", 2, 2, false, "catRevision NOM N", "affiche la révision N d'un article"},
    {"diff", 3, 3, false, "diff NOM A B",
     "montre ce qui change de la révision A à la révision B d'un article"},
    {"restaurer", 2, 2, false, "restaurer NOM N",
     "fait de la révision N le texte actuel d'un article (une nouvelle révision)"},
    {"corbeille", 0, 1, false, "corbeille [CHEMIN]",
     "liste les éléments supprimés de la catégorie (courante par défaut) et en dessous, les plus "
     "récents d'abord"},
    {"retablir", 1, 1, false, "retablir NOM",
     "rétablit un élément supprimé tel qu'il était (une catégorie avec tout ce qu'elle tenait)"},
    {"deplacer", 2, 2, false, "deplacer NOM CATÉGORIE",
     "déplace un article ou une catégorie dans une autre catégorie"},
    {"modifications", 0, 1, false, "modifications [K]",
     "liste les K dernières modifications de l'arbre (1 à 1000, 50 par défaut)"},
    {"suivre", 1, 1, false, "suivre NOM",
     "suit un article ou une catégorie (et tout ce qu'elle contient) : chaque changement fait "
     "par un autre vous est signalé, à la prochaine connexion si vous êtes absent"},
    {"nePlusSuivre", 1, 1, false, "nePlusSuivre NOM",
     "cesse de suivre un article ou une catégorie"},
    {"suivis", 0, 0, false, "suivis", "liste les chemins de ce que vous suivez"},
    {"mkGrp", 1, 1, false, "mkGrp GROUPE", "crée un groupe dont vous êtes le propriétaire"},
    {"rmGrp", 1, 1, false, "rmGrp GROUPE", "supprime votre groupe"},
    {"mdGrp", 2, 2, false, "mdGrp GROUPE NOUVEAU", "renomme votre groupe"},
    {"lsGroupe", 0, 0, false, "lsGroupe", "liste les groupes"},
    {"lsMonGroupe", 0, 0, false, "lsMonGroupe", "liste votre groupe (aussi : ls -mg)"},
    {"rjGrp", 1, 1, false, "rjGrp GROUPE", "demande à entrer dans un groupe"},
    {"accepter", 1, 1, false, "accepter PSEUDO", "accepte un utilisateur dans votre groupe"},
    {"quitGrp", 0, 0, false, "quitGrp", "quitte votre groupe"},
    {"uQuitGrp", 1, 1, false, "uQuitGrp PSEUDO", "exclut un membre de votre groupe"},
    {"send", 2, 2, true, "send PSEUDO MESSAGE...", "envoie un message (sans « # »)"},
    {"bannir", 1, 1, false, "bannir PSEUDO", "dénonce un utilisateur à l'administrateur"},
    {"bannirArticle", 1, 1, false, "bannirArticle NOM", "dénonce un article à l'administrateur"},
    {"lsTextesEnAttenteBannis", 0, 0, false, "lsTextesEnAttenteBannis",
     "liste les articles dénoncés (administrateur)"},
    {"debanTextesEnAttenteBannis", 1, 1, false, "debanTextesEnAttenteBannis NOM",
     "lève la dénonciation d'un article (administrateur)"},
    {"debanUti", 1, 1, false, "debanUti PSEUDO",
     "lève la dénonciation d'un utilisateur (administrateur)"},
    {"enregistrer", 0, 0, false, "enregistrer", "enregistre toutes les données (administrateur)"},
    {"sauvegarde", 0, 0, false, "sauvegarde",
     "écrit une archive de sauvegarde des données sur le serveur (administrateur)"},
    {"reboot", 0, 0, false, "reboot", "enregistre tout et redémarre le serveur (administrateur)"},
    {"crash", 0, 0, false, "crash", "arrête le serveur sans enregistrer (administrateur)"},
    {"help", 0, 1, false, "help [COMMANDE]", "affiche l'aide"},
    {"quit", 0, 0, false, "quit", "se déconnecte et quitte"},
};

// Edit distance (insert, delete or replace one byte) kept in a single row: before round i,
// ligne[j] is the cost of turning the first i - 1 bytes of a into the first j bytes of b. "sl"
// against "ls" goes through the rows 0 1 2, 1 1 1 and 2 1 2, giving 2. An accented UTF-8 letter
// counts as more than one byte.
std::size_t distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> ligne(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) ligne[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonale = ligne[0];
    ligne[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // Saved before being overwritten, because it is the diagonal of the next column.
      const std::size_t dessus = ligne[j];
      const std::size_t cout = a[i - 1] == b[j - 1] ? 0 : 1;
      ligne[j] = std::min({ligne[j] + 1, ligne[j - 1] + 1, diagonale + cout});
      diagonale = dessus;
    }
  }
  return ligne[b.size()];
}

// The carriage return counts as a blank, so a line ending in CR LF does not leave it on the last
// word.
bool estBlanc(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string sansBlancsAuxBouts(std::string_view texte) {
  while (!texte.empty() && estBlanc(texte.front())) texte.remove_prefix(1);
  while (!texte.empty() && estBlanc(texte.back())) texte.remove_suffix(1);
  return std::string(texte);
}

}  // namespace

const std::vector<CommandeClient>& commandesClient() { return kCommandes; }

const CommandeClient* commandeClient(std::string_view mot) {
  for (const auto& c : kCommandes) {
    if (mot == c.mot) return &c;
  }
  return nullptr;
}

std::string motLePlusProche(std::string_view mot) {
  const CommandeClient* meilleure = &kCommandes.front();
  std::size_t meilleureDistance = distance(mot, meilleure->mot);
  for (const auto& c : kCommandes) {
    const std::size_t d = distance(mot, c.mot);
    // Strictly less, so a tie keeps the earlier entry: "ct" is one edit from both cd and cat, and
    // gives cd. There is no upper bound: a word close to nothing still gets an answer.
    if (d < meilleureDistance) {
      meilleure = &c;
      meilleureDistance = d;
    }
  }
  return meilleure->mot;
}

// An empty prefix matches the whole table, which is how completion of a first word gets its
// candidates.
std::vector<std::string> motsCommencantPar(std::string_view debut) {
  std::vector<std::string> mots;
  for (const auto& c : kCommandes) {
    if (std::string_view(c.mot).starts_with(debut)) mots.emplace_back(c.mot);
  }
  return mots;
}

std::vector<std::string> decouperLigne(const std::string& ligne, int resteApres,
                                       std::string* erreur) {
  std::vector<std::string> mots;
  std::size_t p = 0;
  const int limite = resteApres >= 1 ? resteApres : kIllimite * kIllimite;
  while (true) {
    while (p < ligne.size() && estBlanc(ligne[p])) ++p;
    if (p >= ligne.size()) break;
    // Once the limit is reached the rest is taken raw, quotes included and unchecked: with
    // resteApres 2, send bob "a  b" c gives send, bob and "a  b" c.
    if (static_cast<int>(mots.size()) == limite) {
      mots.push_back(sansBlancsAuxBouts(std::string_view(ligne).substr(p)));
      break;
    }
    std::string mot;
    bool entreGuillemets = false;
    // A quote only switches the mode and is dropped, so it may stand inside a word: a"b c"d gives
    // ab cd, and "" gives an empty word.
    for (; p < ligne.size() && (entreGuillemets || !estBlanc(ligne[p])); ++p) {
      if (ligne[p] == '"') {
        entreGuillemets = !entreGuillemets;
      } else {
        mot += ligne[p];
      }
    }
    // An empty result alone does not mean an error: a blank line gives one too, and leaves *erreur
    // as it was.
    if (entreGuillemets) {
      *erreur = "Guillemet non fermé.";
      return {};
    }
    mots.push_back(std::move(mot));
  }
  return mots;
}
