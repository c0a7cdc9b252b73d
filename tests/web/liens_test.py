"""Articles as people write them, in a browser: a Markdown table, links between pages
(followed, a missing one leading to its creation form, the pages that lead to an article,
hidden from who may not read them), the preview of an edit and of a new article that saves
nothing, and the revision page dressed as the article. With WIKI_CAPTURES set, the
README's screenshot of an article (docs/images/article.png) is taken here, and the pages
at a phone's width and a desktop's go to that directory."""
import os

from selenium.webdriver.common.by import By

import droits_test
import harnais
from visiteur import Visiteur

CAPTURES = os.environ.get("WIKI_CAPTURES")
RACINE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

SOMMAIRE = """# Cours de seconde

Les pages de la classe : les [[notes]] du trimestre, le [[cours/programme|programme]] et
le [[sorties]] de l'année (à écrire).

| Matière | Coefficient | Professeur |
|---|:---:|---|
| Mathématiques | 4 | Mme Durand |
| Français | 3 | M. Petit |
"""

# An article with a table wider than a phone and four headings (so a table of contents).
REUNION = """# Réunion du lundi

Ordre du jour de la réunion d'équipe, **salle 2**, à *14 h* ; le compte rendu précédent
est dans [[comptes-rendus]], le planning des salles dans [[planning]].

## Les salles de la semaine

| Salle | Lundi | Mardi | Mercredi | Jeudi | Vendredi | Places |
|---|---|---|---|---|---|---:|
| Salle 2 | Réseau | Formation | Libre | Conseil | Libre | 24 |
| Salle 5 | Libre | Équipe web | Parents | Libre | Examens | 40 |

## Ordre du jour

1. Le point sur le réseau du bâtiment B
2. Les sauvegardes du serveur (`enregistrer` chaque soir)
3. ~~Le déménagement~~ reporté à juin

## Tâches

- [x] Commander les câbles
- [ ] Relire la charte informatique
- [ ] Préparer la salle 2

## Pour la prochaine fois

```
sauvegarde --vers /srv/sauvegardes
```

> Pensez à relire les notes de la semaine dernière avant de venir.
"""


class Liens(harnais.TestWeb):
    def capturer(self, v, nom):
        if not CAPTURES:
            return
        os.makedirs(CAPTURES, exist_ok=True)
        for largeur, suffixe in ((390, "telephone"), (1100, "large")):
            # The whole page, as tall as it is (within bounds).
            v.n.set_window_size(largeur, 800)
            hauteur = v.n.execute_script("return document.documentElement.scrollHeight;")
            v.n.set_window_size(largeur, min(max(hauteur, 800), 3000))
            v.n.save_screenshot(os.path.join(CAPTURES, f"{nom}-{suffixe}.png"))
        v.n.set_window_size(1280, 900)

    def modifier(self, v, chemin, texte):
        v.editer(chemin)
        v.poser("#texte-edition", texte)
        v.soumettre(v.un("#edition-enregistrer"))
        self.assertFalse(v.avis_est_erreur(), v.avis())

    def ecrire(self, v, categorie, *articles):
        """New articles (name, text) in the category at `categorie` ("root/cours")."""
        for nom, texte in articles:
            v.aller("/wiki/" + categorie)
            v.creer_article(nom, texte)
            self.assertFalse(v.avis_est_erreur(), v.avis())

    def sources(self, v, chemin):
        """The articles "Pages qui mènent ici" lists on the article's page."""
        v.aller("/wiki/" + chemin)
        section = v.un("section#pages-liees")
        return [a.get_attribute("pathname")
                for a in section.find_elements(By.CSS_SELECTOR, "a.lien-page-liee")]

    def test_tableau_liens_suivis_page_a_creer_et_pages_qui_menent_ici(self):
        v = Visiteur(self.navigateur())
        v.inscrire("alice", "mdp-alice")
        v.creer_categorie("cours")
        self.ecrire(v, "root/cours", ("notes", "Les notes du trimestre.\n"),
                    ("programme", "Le programme.\n"), ("sommaire", SOMMAIRE))

        # The table, a table: its header cells and rows, the text's pipes gone.
        v.aller("/wiki/root/cours/sommaire")
        corps = v.un("#article-corps")
        self.assertEqual([th.text for th in corps.find_elements(By.CSS_SELECTOR, "table thead th")],
                         ["Matière", "Coefficient", "Professeur"])
        self.assertEqual(len(corps.find_elements(By.CSS_SELECTOR, "table tbody tr")), 2)
        self.assertNotIn("|", corps.text)
        # Its borders come from the style sheet.
        cellule = corps.find_element(By.CSS_SELECTOR, "table td")
        self.assertNotEqual(cellule.value_of_css_property("border-top-style"), "none")

        # The links to pages that exist are plain links; the one to write is marked.
        liens = {a.text: a for a in corps.find_elements(By.CSS_SELECTOR, "a")}
        self.assertEqual(set(liens), {"notes", "programme", "sorties"})
        self.assertEqual(liens["programme"].get_attribute("pathname"), "/wiki/root/cours/programme")
        for nom in ("notes", "programme"):
            self.assertNotIn("lien-absent", liens[nom].get_attribute("class") or "")
        self.assertIn("lien-absent", liens["sorties"].get_attribute("class"))
        self.assertNotEqual(liens["sorties"].value_of_css_property("color"),
                            liens["notes"].value_of_css_property("color"))

        # A link followed leads to its article, which lists where it was reached from.
        v.soumettre(liens["notes"])
        self.assertEqual(v.adresse(), "/wiki/root/cours/notes")
        self.assertIn("Les notes du trimestre.", v.texte("#article-corps"))
        self.assertEqual([a.text for a in v.tous("#pages-liees a.lien-page-liee")], ["sommaire"])
        self.assertEqual(self.sources(v, "root/cours/notes"), ["/wiki/root/cours/sommaire"])
        v.soumettre(v.un("#pages-liees a.lien-page-liee"))
        self.assertEqual(v.adresse(), "/wiki/root/cours/sommaire")
        # Nothing leads to the page that links: the section says so.
        self.assertEqual(v.texte("#pages-liees #aucune-page-liee"), "Aucune page ne mène ici.")

        # The missing page's link opens its creation form, its name filled in; once it is
        # written, the link is a plain one and the new page knows who leads to it.
        v.soumettre(v.un("#article-corps a.lien-absent"))
        self.assertEqual(v.adresse(), "/nouvel-article/root/cours")
        self.assertEqual(v.un("#mkart-nom").get_attribute("value"), "sorties")
        v.poser("#mkart-texte", "Les sorties de l'année.\n")
        v.soumettre(v.un("#mkart-creer"))
        self.assertFalse(v.avis_est_erreur(), v.avis())
        v.aller("/wiki/root/cours/sommaire")
        self.assertFalse(v.existe("#article-corps a.lien-absent"))
        self.assertEqual(self.sources(v, "root/cours/sorties"), ["/wiki/root/cours/sommaire"])

        # An edit that drops a link drops the page from the other's list.
        self.modifier(v, "root/cours/sommaire", "Plus que le [[programme]].\n")
        self.assertEqual(self.sources(v, "root/cours/notes"), [])
        self.assertEqual(self.sources(v, "root/cours/programme"), ["/wiki/root/cours/sommaire"])

    def test_une_page_que_le_lecteur_ne_peut_lire_n_est_pas_listee(self):
        alice = Visiteur(self.navigateur())
        alice.inscrire("alice", "mdp-alice")
        self.ecrire(alice, "root", ("annonces", "Voir les [[horaires]].\n"),
                    ("journal", "Les [[horaires]], entre nous.\n"),
                    ("horaires", "De 8 h à 18 h.\n"))
        droits_test.Droits.regler(self, alice, "root", "journal", "110000000")
        self.assertFalse(alice.avis_est_erreur(), alice.avis())
        self.assertEqual(self.sources(alice, "root/horaires"),
                         ["/wiki/root/annonces", "/wiki/root/journal"])

        bob = Visiteur(self.navigateur())
        bob.inscrire("bob", "mdp-bob")
        self.assertEqual(self.sources(bob, "root/horaires"), ["/wiki/root/annonces"])
        self.assertNotIn("journal", bob.texte("#pages-liees"))

    def test_apercu_d_une_modification_n_enregistre_rien(self):
        v = Visiteur(self.navigateur())
        v.inscrire("alice", "mdp-alice")
        self.ecrire(v, "root", ("notes", "Le texte d'origine.\n"), ("programme", "Le programme.\n"))

        v.editer("root/notes")
        edition = v.un("#form-edition [name=edition]").get_attribute("value")
        nouveau = ("Un **nouveau** texte, voir le [[programme]] et [[absente]].\n\n"
                   "| a | b |\n|---|---|\n| 1 | 2 |\n")
        v.poser("#texte-edition", nouveau)
        v.soumettre(v.un("#edition-apercu"))
        # The page again, the text rendered above the form, kept in it, the same edit.
        self.assertEqual(v.adresse(), "/edition/root/notes")
        apercu = v.un("section#apercu #apercu-corps")
        self.assertEqual(apercu.find_element(By.TAG_NAME, "strong").text, "nouveau")
        self.assertEqual(len(apercu.find_elements(By.CSS_SELECTOR, "table td")), 2)
        self.assertIn("lien-absent",
                      apercu.find_element(By.LINK_TEXT, "absente").get_attribute("class"))
        programme = apercu.find_element(By.LINK_TEXT, "programme")
        self.assertNotIn("lien-absent", programme.get_attribute("class") or "")
        self.assertEqual(v.un("#texte-edition").get_attribute("value"), nouveau)
        self.assertEqual(v.un("#form-edition [name=edition]").get_attribute("value"), edition)
        self.capturer(v, "apercu")

        # Nothing saved: the article and its history as they were, and the article still
        # held by this edit for anyone else.
        bob = Visiteur(self.navigateur())
        bob.inscrire("bob", "mdp-bob")
        bob.aller("/wiki/root/notes")
        self.assertEqual(bob.texte("#article-corps"), "Le texte d'origine.")
        bob.soumettre(bob.un("#lien-edition"))
        self.assertTrue(bob.existe("#verrou"), bob.n.page_source[:2000])
        bob.aller("/historique/root/notes")
        self.assertEqual(len(bob.tous("#revisions li.revision")), 1)

        # The same preview as a plain form post, no script at all: a page, not a redirect.
        cookie = {"Cookie": "wikiweb_session=" + v.cookie_session()}
        r = harnais.requete("POST", "/edition/root/notes",
                            {"jeton": v.jeton(), "edition": edition, "texte": "# Titre *vu*\n",
                             "apercu": "1"}, cookie)
        self.assertEqual(r.statut, 200, r)
        self.assertRegex(r.corps,
                         r'<section id="apercu".*<h1 id="titre-titre-vu">Titre <em>vu</em></h1>')
        self.assertIn("# Titre *vu*", r.corps)
        bob.aller("/historique/root/notes")
        self.assertEqual(len(bob.tous("#revisions li.revision")), 1)

        # Saved from the preview page, with the text of the last preview.
        v.aller(f"/edition/root/notes?edition={edition}")
        self.assertEqual(v.un("#texte-edition").get_attribute("value"), "# Titre *vu*\n")
        v.poser("#texte-edition", nouveau)
        v.soumettre(v.un("#edition-enregistrer"))
        self.assertFalse(v.avis_est_erreur(), v.avis())
        self.assertEqual(v.adresse(), "/wiki/root/notes")
        self.assertEqual(v.un("#article-corps strong").text, "nouveau")
        bob.aller("/historique/root/notes")
        self.assertEqual(len(bob.tous("#revisions li.revision")), 2)

    def test_apercu_d_un_nouvel_article_ne_le_cree_pas(self):
        v = Visiteur(self.navigateur())
        v.inscrire("alice", "mdp-alice")
        v.creer_categorie("cours")
        v.aller("/wiki/root/cours")
        v.soumettre(v.un("#lien-nouvel-article"))
        v.remplir("#mkart-nom", "brouillon")
        texte = "## Plan\n\n- [ ] une tâche\n- [x] une faite\n\n~~barré~~\n"
        v.poser("#mkart-texte", texte)
        v.soumettre(v.un("#mkart-apercu"))
        apercu = v.un("#apercu #apercu-corps")
        self.assertEqual(apercu.find_element(By.TAG_NAME, "h2").text, "Plan")
        cases = apercu.find_elements(By.CSS_SELECTOR, "li.tache input[type=checkbox]")
        self.assertEqual([c.is_selected() for c in cases], [False, True])
        self.assertEqual(apercu.find_element(By.TAG_NAME, "del").text, "barré")
        self.assertEqual(v.un("#mkart-nom").get_attribute("value"), "brouillon")
        self.assertEqual(v.un("#mkart-texte").get_attribute("value"), texte)
        v.aller("/wiki/root/cours")
        self.assertTrue(v.existe("#vide"), "l'aperçu a créé l'article")

        # Created from the form the preview showed.
        v.soumettre(v.un("#lien-nouvel-article"))
        v.remplir("#mkart-nom", "brouillon")
        v.poser("#mkart-texte", texte)
        v.soumettre(v.un("#mkart-apercu"))
        v.soumettre(v.un("#mkart-creer"))
        self.assertFalse(v.avis_est_erreur(), v.avis())
        v.aller("/wiki/root/cours/brouillon")
        self.assertEqual(v.un("#article-corps h2").text, "Plan")

    def test_page_de_revision_comme_l_article_et_capture(self):
        v = Visiteur(self.navigateur())
        v.inscrire("alice", "mdp-alice")
        v.creer_categorie("equipe")
        self.ecrire(v, "root/equipe",
                    ("planning", "Le planning des salles, vu à la [[reunion-lundi]].\n"),
                    ("reunion-lundi", "# Réunion du lundi\n\nÀ venir.\n"))
        self.modifier(v, "root/equipe/reunion-lundi", REUNION)

        v.aller("/wiki/root/equipe/reunion-lundi")
        corps = v.un("#article-corps")
        # Four headings and more: a table of contents leading to each.
        sommaire = [a.get_attribute("hash")
                    for a in corps.find_elements(By.CSS_SELECTOR, "#sommaire a")]
        self.assertEqual(len(sommaire), 4)
        for ancre in sommaire:
            self.assertTrue(corps.find_elements(By.CSS_SELECTOR, ancre), ancre)
        self.assertTrue(corps.find_elements(By.CSS_SELECTOR, "pre code"))
        proprietes = ("background-color", "border-top-style", "padding-left", "border-radius")
        style = [corps.value_of_css_property(p) for p in proprietes]

        # At a phone's width the wide table scrolls in its own box, not the page.
        v.n.set_window_size(390, 844)
        largeurs = v.n.execute_script(
            "var t = document.querySelector('#article-corps table');"
            "return [t.scrollWidth, t.clientWidth, document.documentElement.scrollWidth,"
            " window.innerWidth];")
        self.assertGreater(largeurs[0], largeurs[1], largeurs)
        self.assertLessEqual(largeurs[2], largeurs[3], largeurs)
        v.n.set_window_size(1280, 900)
        self.assertEqual([a.text for a in v.tous("#pages-liees a.lien-page-liee")], ["planning"])
        if CAPTURES:
            # The README's picture: the article with its contents and its table, and a
            # message arrived live beside it.
            bob = Visiteur(self.navigateur())
            bob.inscrire("bob", "mdp-bob")
            bob.envoyer_message("alice", "je serai là à 14 h")
            v.attendre(lambda n: v.messages_directs())
            image = os.path.join(RACINE, "docs", "images", "article.png")
            v.n.set_window_size(1100, 1000)
            v.n.save_screenshot(image)
            print(f"capture : {image}", flush=True)
        self.capturer(v, "article")

        # The first revision, read from the history: the article's frame and classes, its
        # line of the history, the restore button; the current one says it is.
        v.aller("/historique/root/equipe/reunion-lundi")
        v.soumettre(v.tous("a.lien-revision")[-1])
        self.assertEqual(v.adresse(), "/revision/root/equipe/reunion-lundi")
        info = v.texte("#revision-info")
        self.assertRegex(info, r"^Révision 1 du \d{4}-\d\d-\d\d \d\d:\d\d:\d\d, par alice")
        self.assertIn("n'est pas la version actuelle", info)
        revision = v.un("article#revision-corps")
        self.assertIn("corps-article", revision.get_attribute("class"))
        self.assertEqual(revision.find_element(By.TAG_NAME, "h1").text, "Réunion du lundi")
        self.assertEqual([revision.value_of_css_property(p) for p in proprietes], style)
        self.assertTrue(v.existe("#form-restaurer"))
        self.capturer(v, "revision")
        v.aller("/historique/root/equipe/reunion-lundi")
        v.soumettre(v.tous("a.lien-revision")[0])
        self.assertIn("C'est la version actuelle.", v.texte("#revision-info"))
        self.assertFalse(v.existe("#form-restaurer"))
        self.assertEqual(len(v.tous("#revision-corps #sommaire a")), 4)
        absent = v.un("#revision-corps a[href*=comptes-rendus]")
        self.assertIn("lien-absent", absent.get_attribute("class"))


if __name__ == "__main__":
    harnais.lancer()
