"""A newcomer's way through the wiki in a browser: register, make a category and an
article written in Markdown, read it rendered and raw, sign out and in again."""
from selenium.webdriver.common.by import By

import harnais
from visiteur import Visiteur

MARKDOWN = """# Notes de cours

Un paragraphe avec du **gras**, de l'*italique* et du `code`.

- premier point
- second point

[le fil](https://exemple.invalid/fil)
"""


class Parcours(harnais.TestWeb):
    def test_inscription_categorie_et_article_en_markdown_lu_rendu(self):
        v = Visiteur(self.navigateur())
        v.aller("/")
        # Signed out, the wiki leads to the sign-in page.
        self.assertEqual(v.adresse(), "/connexion")
        v.inscrire("alice", "motdepasse")
        self.assertEqual(v.adresse(), "/wiki/root")
        self.assertEqual(v.texte("#utilisateur"), "alice")
        self.assertEqual(v.texte("#groupe"), "utilisateurs")

        v.creer_categorie("cours")
        self.assertFalse(v.avis_est_erreur(), v.avis())
        li = v.element("cours")
        self.assertIn("categorie", li.get_attribute("class").split())
        v.soumettre(li.find_element(By.CSS_SELECTOR, "a.lien-element"))
        self.assertEqual(v.adresse(), "/wiki/root/cours")
        self.assertTrue(v.existe("#vide"))
        fil = [a.text for a in v.tous("#fil-ariane a")]
        self.assertEqual(fil, ["root"])
        self.assertEqual(v.texte("#fil-ariane [aria-current=page]"), "cours")

        v.creer_article("notes", MARKDOWN)
        self.assertFalse(v.avis_est_erreur(), v.avis())
        v.aller("/wiki/root/cours")
        li = v.element("notes")
        self.assertIn("article", li.get_attribute("class").split())
        v.soumettre(li.find_element(By.CSS_SELECTOR, "a.lien-element"))

        # The article, rendered from Markdown.
        self.assertEqual(v.adresse(), "/wiki/root/cours/notes")
        corps = v.un("#article-corps")
        self.assertEqual(corps.find_element(By.TAG_NAME, "h1").text, "Notes de cours")
        self.assertEqual(corps.find_element(By.TAG_NAME, "strong").text, "gras")
        self.assertEqual(corps.find_element(By.TAG_NAME, "em").text, "italique")
        self.assertEqual(corps.find_element(By.TAG_NAME, "code").text, "code")
        self.assertEqual([li.text for li in corps.find_elements(By.CSS_SELECTOR, "ul li")],
                         ["premier point", "second point"])
        lien = corps.find_element(By.TAG_NAME, "a")
        self.assertEqual(lien.text, "le fil")
        self.assertEqual(lien.get_attribute("href"), "https://exemple.invalid/fil")
        self.assertNotIn("**", corps.text)
        # The user's name and group stay on every page.
        self.assertEqual(v.texte("#utilisateur"), "alice")

        # The raw view: the Markdown as written.
        v.soumettre(v.un("#lien-brut"))
        self.assertEqual(v.texte("#texte-brut").strip(), MARKDOWN.strip())

        # Signed out, the pages are refused until the next sign-in.
        v.deconnecter()
        self.assertEqual(v.adresse(), "/connexion")
        self.assertFalse(v.existe("#utilisateur"))
        v.aller("/wiki/root/cours/notes")
        self.assertEqual(v.adresse(), "/connexion")
        v.connecter("alice", "mauvais")
        self.assertTrue(v.avis_est_erreur())
        v.connecter("alice", "motdepasse")
        v.aller("/wiki/root/cours/notes")
        self.assertEqual(v.un("#article-corps h1").text, "Notes de cours")

    def test_la_session_change_a_la_connexion_et_l_ancienne_ne_sert_plus(self):
        v = Visiteur(self.navigateur())
        v.aller("/connexion")
        # A visitor holds a cookie of his own; the session cookie comes with the sign-in.
        self.assertIsNone(v.cookie_session())
        visiteur = (v.n.get_cookie("wikiweb_visiteur") or {}).get("value")
        self.assertRegex(visiteur or "", r"^[0-9a-f]{32}$")
        v.inscrire("bob", "motdepasse")
        connecte = v.cookie_session()
        self.assertRegex(connecte or "", r"^[0-9a-f]{32}$")
        self.assertNotEqual(visiteur, connecte)
        self.assertIsNone(v.n.get_cookie("wikiweb_visiteur"))
        cookie = v.n.get_cookie("wikiweb_session")
        self.assertTrue(cookie["httpOnly"])
        self.assertEqual(cookie["sameSite"], "Strict")
        # The visitor's identifier, presented again, is nobody's session.
        r = harnais.requete("GET", "/wiki/root", entetes={"Cookie": f"wikiweb_session={visiteur}"})
        self.assertEqual(r.statut, 303)
        self.assertEqual(r.entete("Location"), "/connexion?retour=%2Fwiki%2Froot")
        r = harnais.requete("GET", "/wiki/root", entetes={"Cookie": f"wikiweb_session={connecte}"})
        self.assertEqual(r.statut, 200)
        # Signed out, the identifier is dead too.
        v.deconnecter()
        r = harnais.requete("GET", "/wiki/root", entetes={"Cookie": f"wikiweb_session={connecte}"})
        self.assertEqual(r.statut, 303)


if __name__ == "__main__":
    harnais.lancer()
