#include "protocol/phrases.h"

#include <algorithm>

#include "protocol/codes.h"
#include "protocol/protocole.h"

namespace phrases {

namespace {

// A success reply of a command: `avant`, then what the server names (holding `milieu`
// when it names two things), then `apres`. An `entiere` reply is `avant` alone.
struct Forme {
  int code;
  std::string_view avant;
  std::string_view milieu;
  std::string_view apres;
  bool entiere = false;
  std::string_view sauf = {};  // a reply starting so is not of this form

  bool reconnait(std::string_view reponse) const {
    if (entiere) return reponse == avant;
    if (!sauf.empty() && reponse.starts_with(sauf)) return false;
    if (reponse.size() <= avant.size() + milieu.size() + apres.size()) return false;
    if (!reponse.starts_with(avant) || !reponse.ends_with(apres)) return false;
    const std::string_view nomme =
        reponse.substr(avant.size(), reponse.size() - avant.size() - apres.size());
    return nomme.find(milieu) != std::string_view::npos;
  }
};

const std::vector<Forme>& formes() {
  using namespace codes;
  constexpr std::string_view kPoint = ".";
  static const std::vector<Forme> liste = {
      {kMkCat, kCategorieCreee, {}, {}, true},
      {kMdCat, kCategorieModifiee, {}, {}, true},
      {kMdCatD, kCategorieModifiee, {}, {}, true},
      {kMdArtD, kArticleModifie, {}, {}, true},
      {kMkArt, {}, {}, kBienEnregistre},
      {kMdArt, {}, {}, kBienModifie},
      {kRmCat, {}, {}, kBienSupprime},
      {kRmArt, {}, {}, kBienSupprime},
      {kEnvoyerMessage, kMessageEnvoye, {}, {}, true},
      {kMkGrp, kGroupeCree, {}, kBienCree},
      {kRmGrp, {}, kBienSupprime, kPoint},
      {kMdGrp, {}, kGroupeRenomme, kPoint},
      {kRjGrp, kEnAttenteDeValidation, {}, kPoint},
      {kAccepter, kMembreAjoute, {}, kBienAjoute},
      {kQuitGrp, kPartiDuGroupe, {}, {}, true},
      {kUQuitGrp, kMembreBanni, {}, kDuGroupe},
      {kBannir, kDemandeDeBannir, {}, kDesMembres},
      {kBannirArticle, kDemandeDeBannir, {}, kDesArticles},
      {kDebanUti, kDebanni, {}, kPoint},
      {kDebanTextes, kDebanni, {}, kPoint},
      {kRestaurer, {}, kRestaure, kPoint},
      {kEnregistrer, kEnregistrementReussi, {}, {}, true},
      {kSuivre, kVousSuivez, {}, kPoint, false, kVousSuivezDeja},
      {kNePlusSuivre, kVousNeSuivezPlus, {}, kPoint},
      {kRetablir, {}, {}, kRetabli},
      {kMotDePasse, kMotDePasseChange, {}, {}, true},
      {kDeplacer, {}, kDeplaceDans, kPoint},
      {kSauvegarde, kSauvegardeEcrite, {}, kOctets},
  };
  return liste;
}

}  // namespace

Sorte sorteDe(int code, std::string_view reponse) {
  if (reponse.starts_with(protocole::kMarqueNotice) ||
      reponse.starts_with(protocole::kMarqueMessage)) {
    return Sorte::kAvis;
  }
  const bool succes = std::any_of(formes().begin(), formes().end(), [&](const Forme& f) {
    return f.code == code && f.reconnait(reponse);
  });
  return succes ? Sorte::kSucces : Sorte::kRefus;
}

bool estSucces(int code, std::string_view reponse) {
  return sorteDe(code, reponse) == Sorte::kSucces;
}

std::string avisSuivi(std::string_view auteur, std::string_view action, std::string_view chemin) {
  std::string avis(kAvisSuivi);
  avis.append(auteur).append(" a ").append(action).append(" ").append(chemin).append(".");
  return avis;
}

std::string actionRenomme(std::string_view nouveauNom) {
  return std::string(kActionRenomme).append(nouveauNom);
}

std::string actionDeplace(std::string_view nouveauChemin) {
  return std::string(kActionDeplace).append(nouveauChemin);
}

std::string actionRestaure(int revision) {
  return std::string(kActionRestaure).append(std::to_string(revision)).append(kDe);
}

std::string actionJoint(std::string_view fichier) {
  return std::string(kActionJoint).append(fichier).append(kA);
}

std::string avisAutresChangements(long long nombre) {
  return std::string(kAvisSuivi).append(std::to_string(nombre)).append(kAutresChangements);
}

}  // namespace phrases
