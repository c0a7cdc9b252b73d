#include "client/session.h"

#include "client/commandesclient.h"
#include "client/textesclient.h"
#include "protocol/codes.h"
#include "protocol/phrases.h"

namespace {

using namespace textesclient;
using namespace codes;
using std::string;

constexpr std::size_t kNombreDroits = 9;

// Checks the length first, then each character: "110100000" passes, while "11010000" (eight) and
// "110100002" are refused.
bool estDroits(const string& droits) {
  if (droits.size() != kNombreDroits) return false;
  for (char c : droits) {
    if (c != '0' && c != '1') return false;
  }
  return true;
}

}  // namespace

// The connection, display and editor are held by reference, so they must outlive the session.
Session::Session(Connexion& connexion, Affichage& affichage, Editeur& editeur, bool script,
                 std::chrono::milliseconds delaiReponse)
    : connexion_(connexion),
      affichage_(affichage),
      editeur_(editeur),
      script_(script),
      delaiReponse_(delaiReponse) {}

const std::vector<Session::Entree>& Session::actions() {
  static const std::vector<Entree> kActions = {
      {"register", &Session::inscription},
      {"login", &Session::identification},
      {"motDePasse", &Session::motDePasse},
      {"who", &Session::who},
      {"ls", &Session::ls},
      {"cd", &Session::cd},
      {"pwd", &Session::pwd},
      {"lsDroit", &Session::lsDroit},
      {"find", &Session::find},
      {"findR", &Session::findR},
      {"chercher", &Session::chercher},
      {"cat", &Session::cat},
      {"mkCat", &Session::mkCat},
      {"mdCat", &Session::mdCat},
      {"mdCatD", &Session::mdCatD},
      {"rmCat", &Session::rmCat},
      {"mkArt", &Session::mkArt},
      {"mdArt", &Session::mdArt},
      {"mdArtD", &Session::mdArtD},
      {"rmArt", &Session::rmArt},
      {"historique", &Session::historique},
      {"catRevision", &Session::catRevision},
      {"diff", &Session::diff},
      {"restaurer", &Session::restaurer},
      {"corbeille", &Session::corbeille},
      {"retablir", &Session::retablir},
      {"deplacer", &Session::deplacer},
      {"modifications", &Session::modifications},
      {"joindre", &Session::joindre},
      {"fichiers", &Session::fichiers},
      {"telecharger", &Session::telecharger},
      {"rmFichier", &Session::rmFichier},
      {"suivre", &Session::suivre},
      {"nePlusSuivre", &Session::nePlusSuivre},
      {"suivis", &Session::suivis},
      {"mkGrp", &Session::mkGrp},
      {"rmGrp", &Session::rmGrp},
      {"mdGrp", &Session::mdGrp},
      {"lsGroupe", &Session::lsGroupe},
      {"lsMonGroupe", &Session::lsMonGroupe},
      {"rjGrp", &Session::rjGrp},
      {"accepter", &Session::accepter},
      {"quitGrp", &Session::quitGrp},
      {"uQuitGrp", &Session::uQuitGrp},
      {"send", &Session::send},
      {"bannir", &Session::bannir},
      {"bannirArticle", &Session::bannirArticle},
      {"lsTextesEnAttenteBannis", &Session::lsTextesEnAttenteBannis},
      {"debanTextesEnAttenteBannis", &Session::debanTextesEnAttenteBannis},
      {"debanUti", &Session::debanUti},
      {"enregistrer", &Session::enregistrer},
      {"sauvegarde", &Session::sauvegarde},
      {"reboot", &Session::reboot},
      {"crash", &Session::crash},
      {"help", &Session::help},
      {"quit", &Session::quit},
  };
  return kActions;
}

bool Session::connait(std::string_view mot) const {
  for (const auto& e : actions()) {
    if (mot == e.mot) return true;
  }
  return false;
}

// Splits the line twice. The first pass only serves to get the command word, because how the rest
// is split depends on that command: one with resteDeLigne caps the split at argumentsMax, the
// others pass -1.
Session::Suite Session::executer(const string& ligne) {
  string erreur;
  const std::vector<string> premier = decouperLigne(ligne, 1, &erreur);
  if (premier.empty() || premier[0].starts_with("#")) return Suite::kContinuer;
  const CommandeClient* commande = commandeClient(premier[0]);
  if (commande == nullptr) {
    affichage_.phrase(string(kCommandeInconnue) + premier[0] + string(kLaPlusProche) +
                      motLePlusProche(premier[0]) + ".");
    return Suite::kContinuer;
  }
  Arguments mots =
      decouperLigne(ligne, commande->resteDeLigne ? commande->argumentsMax : -1, &erreur);
  if (!erreur.empty()) {
    affichage_.phrase(kGuillemet);
    return Suite::kContinuer;
  }
  // The command word goes, so that a[0] in a handler is the first argument: "cd cours" leaves
  // {"cours"}.
  mots.erase(mots.begin());
  const int nombre = static_cast<int>(mots.size());
  // Handlers such as cd and mdCat index a[0] or a[1] without checking, so argumentsMin must cover
  // every index that a handler reads unconditionally.
  if (nombre < commande->argumentsMin || nombre > commande->argumentsMax) {
    affichage_.phrase(string(kMauvaisNombre) + commande->usage);
    return Suite::kContinuer;
  }
  for (const auto& e : actions()) {
    if (premier[0] == e.mot) (this->*e.action)(mots);
  }
  return terminer_ ? Suite::kTerminer : Suite::kContinuer;
}

// An empty utilisateur_ is what marks the session as unidentified.
string Session::invite() const {
  if (utilisateur_.empty()) return "wiki> ";
  return utilisateur_ + "@" + chemin_.texte() + "> ";
}

// Polls with a zero delay until nothing is waiting, so it doesn't block for new messages. A reply
// that came after its request timed out is also shown here, as an arrival.
void Session::montrerArrivees() {
  Message message;
  for (;;) {
    const auto etat = connexion_.prochainMessage(&message, std::chrono::milliseconds(0));
    if (etat == Connexion::Attente::kDelai) return;
    if (etat == Connexion::Attente::kFermee) {
      // serveurParti closes the connection, so this test keeps the loss from being announced again
      // on later calls.
      if (connexion_.estOuverte()) serveurParti();
      return;
    }
    affichage_.arrivee(message);
  }
}

// Sends a real ls request for the current category, so completion can wait for the server and can
// print arrivals or errors. Before identification, or when the exchange fails, the list is empty.
std::vector<string> Session::nomsCourants(bool categoriesSeulement) {
  string listing;
  if (utilisateur_.empty() || !requete(kLs, {chemin_.texte()}, &listing)) return {};
  return nomsDuListing(listing, categoriesSeulement);
}

// ---- Exchanges ----

bool Session::envoyer(int code, const Arguments& champs) {
  // Refused before anything is sent, so that no byte of it reaches the server.
  const protocole::Requete construite = protocole::construire(code, champs);
  if (!construite.valide()) {
    affichage_.phrase(construite.raison());
    return false;
  }
  // A connection the server closed (it restarted, say) is made again first, with the
  // identification it had.
  if (!connexion_.estOuverte() && !retablir()) {
    affichage_.phrase(kPasConnecte);
    echec_ = true;
    return false;
  }
  // Whatever came unprompted is shown first, so that it is never taken for this reply.
  montrerArrivees();
  if (!connexion_.estOuverte()) return false;
  if (!connexion_.envoyer(construite.texte())) {
    serveurParti();
    return false;
  }
  return true;
}

// Loops until a message of kind kReponse comes, showing the others on the way. Each of these
// restarts the delay, so the total wait can exceed delaiReponse_. A timeout leaves the connection
// open and does not set echec_.
bool Session::attendreReponse(string* reponse) {
  Message message;
  for (;;) {
    const auto etat = connexion_.prochainMessage(&message, delaiReponse_);
    if (etat == Connexion::Attente::kDelai) {
      affichage_.phrase(kPasDeReponse);
      return false;
    }
    if (etat == Connexion::Attente::kFermee) {
      serveurParti();
      return false;
    }
    if (message.genre == Message::Genre::kReponse) {
      *reponse = std::move(message.texte);
      return true;
    }
    affichage_.arrivee(message);
  }
}

bool Session::requete(int code, const Arguments& champs, string* reponse) {
  return envoyer(code, champs) && attendreReponse(reponse);
}

void Session::requeteSimple(int code, const Arguments& champs) {
  string reponse;
  if (requete(code, champs, &reponse)) affichage_.reponse(reponse);
}

bool Session::retablir() {
  string erreur;
  if (!connexion_.rouvrir(&erreur)) {
    affichage_.phrase(string(kReconnexionImpossible) + erreur);
    echec_ = true;
    return false;
  }
  if (utilisateur_.empty()) {
    affichage_.phrase(kConnexionRetablie);
    return true;
  }
  string reponse;
  if (requete(kIdentification, {utilisateur_, digest_}, &reponse) && reponse.starts_with("t")) {
    affichage_.phrase(string(kReconnecte) + utilisateur_ + ".");
    return true;
  }
  affichage_.phrase(string(kReconnexionImpossible) + string(kIdentificationRefusee));
  utilisateur_.clear();
  digest_.clear();
  return connexion_.estOuverte();
}

// For a close that no command asked for: arret and quit call fermer themselves, so that echec_
// stays unset.
void Session::serveurParti() {
  affichage_.phrase(kServeurParti);
  connexion_.fermer();
  echec_ = true;
}

// ---- Identification ----

void Session::identifier(int code, const Arguments& a) {
  const CommandeClient& commande = *commandeClient(code == kInscription ? "register" : "login");
  const std::size_t attendus = script_ ? 2 : 1;
  if (a.size() != attendus) {
    affichage_.phrase(string(kMauvaisNombre) + commande.mot + " NOM" +
                      (script_ ? " MOT_DE_PASSE" : ""));
    return;
  }
  string motDePasse;
  if (script_) {
    motDePasse = a[1];
  } else if (!affichage_.motDePasse(textesclient::kMotDePasse, &motDePasse)) {
    affichage_.phrase(kMotDePasseAbandonne);
    return;
  }
  string reponse;
  const string digest = protocole::texteDigest(motDePasse);
  if (!requete(code, {a[0], digest}, &reponse)) return;
  if (reponse.starts_with("t")) {
    utilisateur_ = a[0];
    digest_ = digest;
    chemin_.setRacine(reponse.substr(1));
    affichage_.phrase(string(code == kInscription ? kInscrit : kIdentifie) + a[0] + ".");
  } else if (reponse == "f") {
    // A failed identification leaves the connection unidentified; a failed registration
    // leaves it as it was.
    if (code == kIdentification) {
      utilisateur_.clear();
      digest_.clear();
    }
    affichage_.phrase(code == kInscription ? kInscriptionRefusee : kIdentificationRefusee);
  } else {
    affichage_.reponse(reponse);
  }
}

void Session::identification(const Arguments& a) { identifier(kIdentification, a); }

void Session::motDePasse(const Arguments& a) {
  const std::size_t attendus = script_ ? 2 : 0;
  if (a.size() != attendus) {
    affichage_.phrase(string(kMauvaisNombre) + "motDePasse" + (script_ ? " ANCIEN NOUVEAU" : ""));
    return;
  }
  string ancien;
  string nouveau;
  if (script_) {
    ancien = a[0];
    nouveau = a[1];
  } else {
    string encore;
    if (!affichage_.motDePasse(kAncienMotDePasse, &ancien) ||
        !affichage_.motDePasse(kNouveauMotDePasse, &nouveau) ||
        !affichage_.motDePasse(kConfirmationMotDePasse, &encore)) {
      affichage_.phrase(kMotDePasseAbandonne);
      return;
    }
    if (encore != nouveau) {
      affichage_.phrase(kMotsDePasseDifferents);
      return;
    }
  }
  if (nouveau.empty()) {
    affichage_.phrase(kMotDePasseVide);
    return;
  }
  const string digest = protocole::texteDigest(nouveau);
  string reponse;
  if (!requete(codes::kMotDePasse, {protocole::texteDigest(ancien), digest}, &reponse)) return;
  // A reconnection identifies with the new one from now on.
  if (phrases::estSucces(codes::kMotDePasse, reponse)) digest_ = digest;
  affichage_.reponse(reponse);
}
void Session::inscription(const Arguments& a) { identifier(kInscription, a); }

// ---- Browsing ----

void Session::who(const Arguments&) { requeteSimple(kWho, {}); }

void Session::ls(const Arguments& a) {
  // "ls -mg" lists the user's group instead of a category.
  if (!a.empty() && a[0] == "-mg") return lsMonGroupe({});
  string reponse;
  const string chemin = chemin_.texte(chemin_.resoudre(a.empty() ? "." : a[0]));
  if (!requete(kLs, {chemin}, &reponse)) return;
  // The refusal marker is for the program; only the text after it is shown.
  if (reponse.starts_with(protocole::kRefusLs)) reponse.erase(0, protocole::kRefusLs.size());
  affichage_.reponse(reponse);
}

// Asks the server to list the target and moves only if the listing opens with that category's
// name. For "cd cours" the reply must start with "cours : "; the " : " keeps "cours2" from
// matching. Anything else is shown and the current category stays.
void Session::cd(const Arguments& a) {
  std::vector<string> noms = chemin_.resoudre(a[0]);
  string reponse;
  if (!requete(kLs, {chemin_.texte(noms)}, &reponse)) return;
  // An empty path means the root, whose name comes from racine(). The name is copied here, before
  // noms is moved away.
  const string nom = noms.empty() ? chemin_.racine() : noms.back();
  if (reponse.starts_with(nom + " : ")) {
    chemin_.aller(std::move(noms));
    return;
  }
  if (reponse.starts_with(protocole::kRefusLs)) reponse.erase(0, protocole::kRefusLs.size());
  affichage_.reponse(reponse);
}

// Answered from chemin_ alone, with no request.
void Session::pwd(const Arguments&) { affichage_.reponse(chemin_.texte()); }

void Session::lsDroit(const Arguments& a) {
  requeteSimple(kLsDroit, {chemin_.texte(chemin_.resoudre(a.empty() ? "." : a[0]))});
}

void Session::find(const Arguments& a) { requeteSimple(kFind, {chemin_.texte(), a[0]}); }
void Session::findR(const Arguments& a) { requeteSimple(kFindR, {chemin_.texte(), a[0]}); }

// The words go as typed (quotes and "*" included); the lines found come by the reading
// exchange, a refusal or "no match" as a single reply.
void Session::chercher(const Arguments& a) {
  string lignes;
  if (envoyer(kChercher, {chemin_.texte(), a[0]}) && recevoirTexte(&lignes)) {
    affichage_.reponse(lignes);
  }
}

// Splits the typed path into category and name, the first two fields, then appends the extra ones:
// mdCat with a new name sends category, old name, new name.
void Session::surCible(int code, const string& tape, Arguments suite) {
  const Chemin::Cible cible = chemin_.cible(tape);
  Arguments champs = {cible.categorie, cible.nom};
  champs.insert(champs.end(), suite.begin(), suite.end());
  requeteSimple(code, champs);
}

// ---- Categories ----

void Session::mkCat(const Arguments& a) { surCible(kMkCat, a[0]); }
void Session::mdCat(const Arguments& a) { surCible(kMdCat, a[0], {a[1]}); }
void Session::rmCat(const Arguments& a) { surCible(kRmCat, a[0]); }

// Each flag becomes a field of its own, so nine characters give eleven fields with the category
// and name.
void Session::droits(int code, const Arguments& a) {
  if (!estDroits(a[1])) {
    affichage_.phrase(kDroitsInvalides);
    return;
  }
  Arguments drapeaux;
  for (char c : a[1]) drapeaux.emplace_back(1, c);
  surCible(code, a[0], drapeaux);
}

void Session::mdCatD(const Arguments& a) { droits(kMdCatD, a); }

// ---- Follows ----

void Session::suivre(const Arguments& a) { surCible(kSuivre, a[0]); }
void Session::nePlusSuivre(const Arguments& a) { surCible(kNePlusSuivre, a[0]); }
void Session::suivis(const Arguments& a) { lireTexte(kSuivis, a); }

// ---- Groups, members, messages, moderation ----

void Session::mkGrp(const Arguments& a) { requeteSimple(kMkGrp, {a[0]}); }
void Session::rmGrp(const Arguments& a) { requeteSimple(kRmGrp, {a[0]}); }
void Session::mdGrp(const Arguments& a) { requeteSimple(kMdGrp, {a[0], a[1]}); }
void Session::lsGroupe(const Arguments&) { requeteSimple(kLsGroupe, {}); }
void Session::lsMonGroupe(const Arguments&) { requeteSimple(kLsMonGroupe, {}); }
void Session::rjGrp(const Arguments& a) { requeteSimple(kRjGrp, {a[0]}); }
void Session::accepter(const Arguments& a) { requeteSimple(kAccepter, {a[0]}); }
void Session::quitGrp(const Arguments&) { requeteSimple(kQuitGrp, {}); }
void Session::uQuitGrp(const Arguments& a) { requeteSimple(kUQuitGrp, {a[0]}); }
void Session::send(const Arguments& a) { requeteSimple(kEnvoyerMessage, {a[0], a[1]}); }
void Session::bannir(const Arguments& a) { requeteSimple(kBannir, {a[0]}); }
void Session::bannirArticle(const Arguments& a) { surCible(kBannirArticle, a[0]); }
void Session::lsTextesEnAttenteBannis(const Arguments&) { requeteSimple(kLsTextes, {}); }
void Session::debanTextesEnAttenteBannis(const Arguments& a) { surCible(kDebanTextes, a[0]); }
void Session::debanUti(const Arguments& a) { requeteSimple(kDebanUti, {a[0]}); }

// ---- Administration ----

void Session::enregistrer(const Arguments&) { requeteSimple(kEnregistrer, {}); }
void Session::sauvegarde(const Arguments&) { requeteSimple(kSauvegarde, {}); }

// Crash and reboot answer only to refuse; otherwise the server ends and closes.
void Session::arret(int code) {
  // Reads the connection directly, because attendreReponse would treat the expected close as a
  // lost server and set echec_.
  if (!envoyer(code, {})) return;
  Message message;
  const auto etat = connexion_.prochainMessage(&message, delaiReponse_);
  if (etat == Connexion::Attente::kFermee) {
    affichage_.phrase(kArret);
    connexion_.fermer();
    // The prompt goes back to "wiki> ".
    utilisateur_.clear();
  } else if (etat == Connexion::Attente::kDelai) {
    affichage_.phrase(kPasDeReponse);
  } else {
    affichage_.arrivee(message);
  }
}

void Session::reboot(const Arguments&) { arret(kReboot); }
void Session::crash(const Arguments&) { arret(kCrash); }

void Session::help(const Arguments& a) {
  if (!a.empty()) {
    const CommandeClient* c = commandeClient(a[0]);
    if (c == nullptr) {
      affichage_.phrase(string(kCommandeInconnue) + a[0] + string(kLaPlusProche) +
                        motLePlusProche(a[0]) + ".");
      return;
    }
    affichage_.reponse(string(c->usage) + " : " + c->aide);
    return;
  }
  string texte;
  for (const auto& c : commandesClient()) {
    string usage = c.usage;
    // Pads the usage to 34 columns so the help texts line up; a longer usage is kept whole, as the
    // maximum prevents cutting.
    usage.resize(std::max<std::size_t>(usage.size(), 34), ' ');
    texte += (texte.empty() ? "" : "\n") + ("  " + usage) + " " + c.aide;
  }
  affichage_.reponse(texte);
}

// The farewell is sent without checking the result, since the connection is closed right after.
// executer sees terminer_ and returns kTerminer, even if the connection was already closed.
void Session::quit(const Arguments&) {
  if (connexion_.estOuverte()) {
    connexion_.envoyer(protocole::construireRequete(*protocole::commandeServeur(kDeconnexion), {}));
    connexion_.fermer();
  }
  terminer_ = true;
}
