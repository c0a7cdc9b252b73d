// Edit locks and the banned-texts list used from several threads at once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "documents/article.h"
#include "documents/hierarchiedoc.h"
#include "tests/harness/repertoiretest.h"

namespace {

using namespace std::chrono_literals;

class ConcurrenceTest : public wikitest::RepertoireTest {};

TEST_F(ConcurrenceTest, LockAttendLAutreThreadEtMarqueL) {
  auto root = Categorie::creer("root", nullptr, nullptr);
  auto a = Article::creer("a", root.get(), "", nullptr);
  a->setType("b");
  a->lock();
  std::atomic<bool> tenu{false};
  std::thread autre([&] {
    a->lock();  // waits for the first holder
    tenu = true;
    EXPECT_EQ(a->getType(), "b");  // the first unlock showed the resting mark again
    a->unlock();
  });
  // The waiting thread marks the node before it waits.
  for (int i = 0; i < 200 && a->getType() != "L"; ++i) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(tenu.load());
  EXPECT_EQ(a->getType(), "L");
  EXPECT_TRUE(a->estLock());
  a->unlock();
  autre.join();
  EXPECT_TRUE(tenu.load());
  EXPECT_FALSE(a->estLock());
  EXPECT_EQ(a->getType(), "b");
}

// Marks set by denunciations race with edits: the mark never ends "L" on an unlocked
// node, and always ends on the last resting mark set.
TEST_F(ConcurrenceTest, MarqueCoherenteEntreSetTypeEtVerrou) {
  auto root = Categorie::creer("root", nullptr, nullptr);
  auto a = Article::creer("a", root.get(), "", nullptr);
  std::thread editeur([&] {
    for (int i = 0; i < 2000; ++i) {
      a->lock();
      a->unlock();
    }
  });
  for (int i = 0; i < 2000; ++i) a->setType(i % 2 == 0 ? "b" : "a");
  a->setType("b");
  editeur.join();
  EXPECT_EQ(a->getType(), "b");
}

TEST_F(ConcurrenceTest, ListeDesBannisEtSonFichierRestentCoherents) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  HierarchieDoc doc;
  testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
  constexpr int kThreads = 4;
  constexpr int kParThread = 25;
  std::vector<std::shared_ptr<Article>> articles;
  for (int i = 0; i < kThreads * kParThread; ++i) {
    articles.push_back(doc.ajouterArticle("a" + std::to_string(i), nullptr, "", nullptr));
  }
  // Odd articles are denounced by two threads at once; even ones by one thread, which
  // then lifts the denunciation.
  std::vector<std::thread> threads;
  std::atomic<int> ajouts{0};
  for (int t = 0; t < kThreads * 2; ++t) {
    threads.emplace_back([&, t] {
      const int debut = (t % kThreads) * kParThread;
      for (int i = debut; i < debut + kParThread; ++i) {
        if (i % 2 == 0 && t >= kThreads) continue;
        if (doc.ajouterArticleEnAttenteBannis(articles[i].get())) ++ajouts;
        if (i % 2 == 0) {
          EXPECT_TRUE(doc.retirerArticleEnAttenteBannis(articles[i].get()));
        }
        doc.lsArticleEnAttenteBannis();
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ajouts.load(), kThreads * kParThread);  // each path added once
  std::string attendu;
  const std::vector<std::string> liste = doc.getTextesEnAttenteBannis();
  for (const auto& e : liste) attendu += e + "\n";
  EXPECT_EQ(lire("textes_bannis"), attendu);
  EXPECT_EQ(liste.size(), static_cast<std::size_t>(kThreads * kParThread / 2));
  for (int i = 0; i < kThreads * kParThread; ++i) {
    EXPECT_EQ(articles[i]->getType(), i % 2 == 0 ? "a" : "b") << i;
  }
}

}  // namespace

namespace {

// The start reads the files of a large directory with several threads; each text must
// land in its own article.
TEST_F(ConcurrenceTest, ArticlesReadBySeveralThreadsAtStartKeepTheirTexts) {
  ASSERT_EQ(::mkdir("root", 0700), 0);
  constexpr int kArticles = 500;
  for (int i = 0; i < kArticles; ++i) {
    ecrire("root/a" + std::to_string(i),
           "bob#1#1#1#1#1#1#1#1#1#\ntexte " + std::to_string(i) + "\n");
  }
  testing::internal::CaptureStdout();
  HierarchieDoc doc;
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(doc.getCategorieRoot()->nbElement(), kArticles);
  for (const auto& e : doc.getCategorieRoot()->getElements()) {
    const auto* article = dynamic_cast<const Article*>(e.get());
    ASSERT_NE(article, nullptr);
    EXPECT_EQ(article->cat(), "texte " + e->getNom().substr(1));
  }
}

}  // namespace
