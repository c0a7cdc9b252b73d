"""Lists that page and signing in as people expect, in a browser: the search and the recent
changes say how many they found and page through them, each edit of the recent changes
leads to its differences; a visitor sent to sign in comes back to the page he asked for
(a local one only), keeps the name he typed after a wrong password, and a signed-in user
is not shown the sign-in page; the connected users are listed once each."""
import hashlib
import socket
import time
import urllib.parse

from selenium.webdriver.common.by import By

import harnais
from pages_test import EDITION, Client
from visiteur import Visiteur

# More articles than one page of results holds (50).
ARTICLES = 55


def connexion_wiki(nom, mot_de_passe):
    """A connection of another client to the wiki server (a terminal's), identified."""
    s = socket.create_connection((harnais.HOTE, harnais.PORT_WIKI), timeout=10)
    digest = hashlib.sha1(mot_de_passe.encode()).hexdigest()
    s.sendall(f"00#{nom}#{digest}".encode())
    reponse = s.recv(1024).decode("utf-8", "replace")
    assert reponse.startswith("t"), reponse
    return s


class Listes(harnais.TestWeb):
    def modifier(self, client, chemin, texte):
        r = client.suivre(client.post("/edition/" + chemin, {"ouvrir": "1"}))
        r = client.post("/edition/" + chemin,
                        {"edition": EDITION.search(r.corps).group(1), "texte": texte})
        self.assertEqual(r.statut, 303, r)

    def test_recherche_et_modifications_en_pages_et_chaque_modification_vers_sa_difference(self):
        alice = Client().entrer("alice", "mdp-alice")
        alice.action("mkCat", chemin="root", nom="cours")
        for i in range(ARTICLES):
            alice.action("mkArt", chemin="root/cours", nom=f"note{i:02d}", texte=f"commun {i}\n")
        self.modifier(alice, "root/cours/note07", "commun 7\nv2\n")
        # (The next edit's second: the recent changes name an edit by its date.)
        time.sleep(1.1)
        self.modifier(alice, "root/cours/note07", "commun 7\nv3\n")

        v = Visiteur(self.navigateur())
        v.connecter("alice", "mdp-alice")
        v.remplir("#chercher-mots", "commun")
        v.soumettre_formulaire("#form-chercher")
        self.assertEqual(v.texte("#resultats-nombre"), f"{ARTICLES} résultats")
        self.assertEqual(v.texte("nav.pages-liste .page-numero"), "Page 1 sur 2")
        self.assertEqual(len(v.tous("#resultats-textes li.resultat")), 50)
        self.assertFalse(v.existe("nav.pages-liste .page-precedente"))
        premiers = {a.text for a in v.tous("#resultats-textes a.lien-resultat")}
        v.soumettre(v.un("nav.pages-liste .page-suivante"))
        self.assertEqual(v.adresse(), "/chercher")
        self.assertEqual(v.texte("#resultats-nombre"), f"{ARTICLES} résultats")
        self.assertEqual(v.texte("nav.pages-liste .page-numero"), "Page 2 sur 2")
        seconds = {a.text for a in v.tous("#resultats-textes a.lien-resultat")}
        self.assertEqual(len(seconds), ARTICLES - 50)
        self.assertEqual(premiers | seconds, {f"root/cours/note{i:02d}" for i in range(ARTICLES)})
        self.assertFalse(v.existe("nav.pages-liste .page-suivante"))
        self.assertEqual(v.un("#chercher-textes-mots").get_attribute("value"), "commun")
        self.capturer(v, "chercher-page-2")
        v.soumettre(v.un("nav.pages-liste .page-precedente"))
        self.assertEqual(v.texte("nav.pages-liste .page-numero"), "Page 1 sur 2")

        # The recent changes: the category, the articles and the two edits, newest first.
        v.soumettre(v.un("#lien-modifications"))
        changes = ARTICLES + 3
        self.assertEqual(v.texte("#modifications-nombre"), f"{changes} modifications")
        self.assertEqual(v.texte("nav.pages-liste .page-numero"), "Page 1 sur 2")
        lignes = v.tous("#modifications tr.modification")
        self.assertEqual(len(lignes), 50)
        self.assertEqual([len(l.find_elements(By.CSS_SELECTOR, "a.lien-difference"))
                          for l in lignes[:3]], [1, 1, 0])
        self.capturer(v, "modifications-pages")
        # The older edit leads to its own differences, not to the last edit's.
        v.soumettre(lignes[1].find_element(By.CSS_SELECTOR, "a.lien-difference"))
        self.assertEqual(v.adresse(), "/diff/root/cours/note07")
        self.assertEqual([l.text for l in v.tous("#diff .diff-ajout")], ["+v2"])
        v.n.back()
        v.soumettre(v.tous("#modifications tr.modification")[0]
                    .find_element(By.CSS_SELECTOR, "a.lien-difference"))
        self.assertEqual([l.text for l in v.tous("#diff .diff-ajout")], ["+v3"])
        self.assertEqual([l.text for l in v.tous("#diff .diff-retrait")], ["-v2"])
        v.aller("/modifications")
        v.soumettre(v.un("nav.pages-liste .page-suivante"))
        self.assertEqual(len(v.tous("#modifications tr.modification")), changes - 50)
        self.assertEqual(v.texte("nav.pages-liste .page-numero"), "Page 2 sur 2")

        # Whatever the page asked, a page of the list: the first, or the last one there is.
        recherche = "/chercher?chemin=root&mots=commun&page="
        for page, attendue in [("abc", 1), ("0", 1), ("-3", 1), ("2", 2), ("3", 2),
                               ("99999999999999999999999", 2), ("1e3", 1), ("%00", 1)]:
            for adresse in (recherche + page, "/modifications?page=" + page,
                            "/modifications?k=1000&page=" + page):
                with self.subTest(adresse=adresse):
                    r = alice.get(adresse)
                    self.assertEqual(r.statut, 200, r)
                    self.assertIn(f"Page {attendue} sur 2", r.corps)
        # Asked for the last three changes, the list says so, on one page.
        r = alice.get("/modifications?k=3&page=2")
        self.assertIn("Les 3 dernières modifications", r.corps)
        self.assertEqual(r.corps.count('<tr class="modification">'), 3)
        self.assertNotIn("pages-liste", r.corps)
        # A difference named by a date that no revision has: none, said so.
        r = alice.get("/diff/root/cours/note07?date=1999-01-01%2000%3A00%3A00")
        self.assertEqual(r.statut, 404, r)

    def test_la_connexion_ramene_a_la_page_demandee_et_garde_le_nom(self):
        alice = Client().entrer("alice", "mdp-alice")
        alice.action("mkArt", chemin="root", nom="x", texte="# La page x\n")
        alice.action("mkCat", chemin="root", nom="cours")

        v = Visiteur(self.navigateur())
        v.aller("/wiki/root/x")
        self.assertEqual(v.adresse(), "/connexion")
        # A wrong password: the name stays in its box, never the password.
        v.remplir("#connexion-nom", "alice")
        v.remplir("#connexion-mdp", "mauvais")
        v.soumettre(v.un("#connexion-envoyer"))
        self.assertEqual(v.adresse(), "/connexion")
        self.assertTrue(v.avis_est_erreur())
        self.assertEqual(v.un("#connexion-nom").get_attribute("value"), "alice")
        self.assertEqual(v.un("#connexion-mdp").get_attribute("value"), "")
        self.assertNotIn("mauvais", v.n.page_source)
        v.remplir("#connexion-mdp", "mdp-alice")
        v.soumettre(v.un("#connexion-envoyer"))
        self.assertEqual(v.adresse(), "/wiki/root/x")
        self.assertEqual(v.texte("#article-corps h1"), "La page x")
        # The name is given back once: the next sign-in page starts empty.
        c = Client()
        c.get("/connexion")
        c.post("/connexion", {"nom": "alice", "mot_de_passe": "mauvais"})
        self.assertIn('name="nom" autocomplete="username" required value="alice"',
                      c.get("/connexion").corps)
        self.assertIn('name="nom" autocomplete="username" required value=""',
                      c.get("/connexion").corps)
        # Signed in, the sign-in page is not shown: the root instead.
        v.aller("/connexion")
        self.assertEqual(v.adresse(), "/wiki/root")
        self.assertEqual(v.texte("#utilisateur"), "alice")

        # A registration leads back too, with the address's query.
        bob = Visiteur(self.navigateur())
        bob.aller("/recherche?chemin=root&nom=x")
        self.assertEqual(bob.adresse(), "/connexion")
        bob.remplir("#inscription-nom", "bob")
        bob.remplir("#inscription-mdp", "mdp-bob")
        bob.remplir("#inscription-confirmation", "autre")
        bob.soumettre(bob.un("#inscription-envoyer"))
        self.assertTrue(bob.avis_est_erreur())
        self.assertEqual(bob.un("#inscription-nom").get_attribute("value"), "bob")
        self.assertEqual(bob.un("#inscription-mdp").get_attribute("value"), "")
        bob.remplir("#inscription-mdp", "mdp-bob")
        bob.remplir("#inscription-confirmation", "mdp-bob")
        bob.soumettre(bob.un("#inscription-envoyer"))
        self.assertEqual(urllib.parse.urlsplit(bob.n.current_url)[2:4],
                         ("/recherche", "chemin=root&nom=x"))

        # A return address that would leave the site, or split the answer's headers: the root.
        hostiles = ["//evil.invalid/", "/\\evil.invalid", "https://evil.invalid/",
                    "/wiki/root\r\nSet-Cookie: pris=1", "/wiki/root\n", "\t/evil.invalid",
                    "evil.invalid", "/\t/evil.invalid"]
        for retour in hostiles:
            with self.subTest(retour=retour):
                c = Client()
                page = c.get("/connexion?retour=" + urllib.parse.quote(retour, safe=""))
                self.assertEqual(page.statut, 200)
                self.assertNotIn('name="retour"', page.corps)
                r = c.post("/connexion", {"nom": "alice", "mot_de_passe": "mdp-alice",
                                          "retour": retour})
                self.assertEqual((r.statut, r.entete("Location")), (303, "/wiki/root"))
                self.assertNotIn("pris", c.cookies)
        # A name far longer than any (that still fits the server's read) is not given back:
        # no cookie of kilobytes for it; a name of a plausible length is.
        for nom, garde in [("a" * 900, False), ("alicia", True)]:
            with self.subTest(longueur=len(nom)):
                c = Client()
                c.get("/connexion")
                r = c.post("/connexion", {"nom": nom, "mot_de_passe": "x"})
                self.assertEqual(r.statut, 303)
                self.assertEqual("wikiweb_saisie" in c.cookies, garde, r)
                self.assertLess(max(len(v) for _, v in r.entetes), 1000)
        # In a browser too: signed in from such a link, he lands on the wiki's root.
        w = Visiteur(self.navigateur())
        for retour in ["//evil.invalid/", "https://evil.invalid/", "/\\evil.invalid"]:
            with self.subTest(navigateur=retour):
                w.aller("/connexion?retour=" + urllib.parse.quote(retour, safe=""))
                w.remplir("#connexion-nom", "alice")
                w.remplir("#connexion-mdp", "mdp-alice")
                w.soumettre(w.un("#connexion-envoyer"))
                self.assertEqual(w.n.current_url, harnais.ADRESSE_WEB + "/wiki/root")
                w.deconnecter()

    def test_les_connectes_chacun_une_fois_avec_ses_pages_ouvertes(self):
        ordinateur = Visiteur(self.navigateur())
        telephone = Visiteur(self.navigateur())
        bob = Visiteur(self.navigateur())
        ordinateur.inscrire("alice", "mdp-alice")
        telephone.connecter("alice", "mdp-alice")
        bob.inscrire("bob", "mdp-bob")
        bob.aller("/wiki/root")
        ordinateur.aller("/wiki/root")
        # bob also on a terminal; carol signed in here without a page that stays open.
        terminal = connexion_wiki("bob", "mdp-bob")
        self.addCleanup(terminal.close)
        Client().entrer("carol", "mdp-carol")

        def connectes():
            telephone.aller("/connectes")
            return {li.find_element(By.CSS_SELECTOR, ".nom").text:
                    li.find_element(By.CSS_SELECTOR, ".presence").text
                    for li in telephone.tous("#connectes li.connecte")}

        def liste_est(attendue):
            def verifier(_):
                return connectes() == attendue
            return verifier

        # The live streams of the pages open: alice's two browsers, bob's page and terminal.
        telephone.attendre(liste_est({"alice": "2 pages ouvertes",
                                      "bob": "1 page ouverte · 1 connexion d'un autre client",
                                      "carol": "aucune page ouverte, actif il y a moins d'une "
                                               "minute"}),
                           message="la liste des connectés")
        noms = [e.text for e in telephone.tous("#connectes li.connecte .nom")]
        self.assertEqual(noms, ["alice", "bob", "carol"])
        self.capturer(telephone, "connectes")

        # A page left for another site: no longer counted; bob off his terminal.
        ordinateur.n.get("about:blank")
        terminal.close()
        telephone.attendre(liste_est({"alice": "1 page ouverte", "bob": "1 page ouverte",
                                      "carol": "aucune page ouverte, actif il y a moins d'une "
                                               "minute"}),
                           message="la liste après la fermeture")


if __name__ == "__main__":
    harnais.lancer()
