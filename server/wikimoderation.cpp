// Article moderation commands: bannirArticle, lsTextesEnAttenteBannis,
// debanTextesEnAttenteBannis. They run under the server lock the command table names.
#include <string>

#include "documents/article.h"
#include "documents/hierarchiedoc.h"
#include "protocol/phrases.h"
#include "server/commandes.h"
#include "server/wiki.h"
#include "server/wikidocuments.h"

namespace {

// Refusal for a path that names a category, given to articleDesigne by bannirArticle;
// kCategorieADebannir plays the same part for the opposite command.
constexpr std::string_view kCategorieABannir =
    "Vous ne pouvez pas dire qu'une catégorie est à bannir.";
constexpr std::string_view kDejaEnAttente = "Cet article est déjà en attente d'être bannis.";
constexpr std::string_view kCategorieADebannir =
    "Vous ne pouvez pas dire qu'une catégorie est à débannir.";
constexpr std::string_view kPasEnAttente = "Cet article n'est pas en attente d'être bannis.";

// The article named by the request's two fields, or null with the refusal in `reponse`.
std::shared_ptr<Article> articleDesigne(Wiki& wiki, const std::vector<std::string>& champs,
                                        std::string_view refusCategorie, std::string& reponse)
    REQUIRES_SHARED(wiki.verrouServeur()) {
  // The two request fields are joined into one path, but the not-found reply quotes only the
  // second, the name the user typed for the article.
  const auto noeud = wiki.extractionChemin(outilsdoc::joindre(champs[0], champs[1]));
  if (noeud == nullptr) {
    reponse = champs[1] + std::string(reponsesdoc::kNExistePas);
    return nullptr;
  }
  if (noeud->estCategorie()) {
    reponse = refusCategorie;
    return nullptr;
  }
  // The shared pointer goes back to the caller, which keeps the article alive while its raw
  // pointer is handed to the document tree.
  return std::dynamic_pointer_cast<Article>(noeud);
}

}  // namespace

// `reponse` is filled either by articleDesigne, with its refusal, or by the branch below, so a
// single send at the end covers each case. The tree's boolean tells a new request from a repeated
// one, which gets kDejaEnAttente.
void Wiki::bannirArticle(int slot, const Champs& champs) {
  std::string reponse;
  if (const auto article = articleDesigne(*this, champs, kCategorieABannir, reponse)) {
    reponse = getHierarchieDoc()->ajouterArticleEnAttenteBannis(article.get())
                  ? std::string(phrases::kDemandeDeBannir) + champs[1] +
                        std::string(phrases::kDesArticles)
                  : std::string(kDejaEnAttente);
  }
  Envoyer(slot, reponse);
}

void Wiki::lsTextesEnAttenteBannis(int slot) {
  Envoyer(slot, getHierarchieDoc()->lsArticleEnAttenteBannis());
}

// Mirror of bannirArticle: a false result here means that there was no pending request to
// withdraw, and the reply is kPasEnAttente.
void Wiki::debanTextesEnAttenteBannis(int slot, const Champs& champs) {
  std::string reponse;
  if (const auto article = articleDesigne(*this, champs, kCategorieADebannir, reponse)) {
    reponse = getHierarchieDoc()->retirerArticleEnAttenteBannis(article.get())
                  ? std::string(phrases::kDebanni) + champs[1] + "."
                  : std::string(kPasEnAttente);
  }
  Envoyer(slot, reponse);
}

// The commands this file serves (server/commandes.h).
COMMANDE_EN_EXCLUSIF(31, w.bannirArticle(s, c));
// The shared lock is enough for a listing, which changes nothing; the two other commands modify
// the waiting list and take the lock exclusively.
COMMANDE_EN_PARTAGE(32, w.lsTextesEnAttenteBannis(s));
COMMANDE_EN_EXCLUSIF(33, w.debanTextesEnAttenteBannis(s, c));
