"""Attacks that must fail: script in an article text, a name or a message never runs and
shows as text; a change posted without the token or from another site is refused; a path
that climbs out of the tree or hides slashes reaches nothing outside it."""
import http.server
import os
import threading
import urllib.parse

from selenium.webdriver.common.by import By

import harnais
from visiteur import Visiteur

# Each piece, if it ran, would set window.__xss or open an alert.
TEXTE_PIEGE = """Avant.

<script>window.__xss = 'script';</script>

<img src="x" onerror="window.__xss = 'onerror'; alert('onerror')">

[cliquez ici](javascript:window.__xss='lien';alert('lien'))

<a href="javascript:window.__xss='a'">autre lien</a>

Après.
"""
NOMS_PIEGES = [
    "<img src=x onerror=window.__xss='nom';alert(1)>",
    "<svg onload=alert('svg')>",
    "\"><script>window.__xss='guillemet'<",
]
MESSAGE_PIEGE = "<img src=x onerror=\"window.__xss='message'\"><script>window.__xss='message2'</script>"


class Attaques(harnais.TestWeb):
    def verifier_rien_n_a_tourne(self, v):
        self.assertFalse(v.alerte_ouverte(), "une alerte s'est ouverte")
        self.assertIsNone(v.variable_globale("__xss"), "un script injecté a tourné")

    def test_un_script_dans_un_article_un_nom_ou_un_message_ne_tourne_jamais(self):
        alice = Visiteur(self.navigateur())
        alice.inscrire("alice", "mdp-alice")
        alice.aller("/wiki/root")
        alice.creer_article("piege", TEXTE_PIEGE)
        self.assertFalse(alice.avis_est_erreur(), alice.avis())

        # The article: the raw HTML left out, the javascript: links made harmless.
        alice.aller("/wiki/root/piege")
        self.verifier_rien_n_a_tourne(alice)
        corps = alice.un("#article-corps")
        self.assertIn("Avant.", corps.text)
        self.assertIn("Après.", corps.text)
        self.assertEqual(corps.find_elements(By.CSS_SELECTOR, "script, img, [onerror]"), [])
        for lien in corps.find_elements(By.TAG_NAME, "a"):
            self.assertFalse((lien.get_attribute("href") or "").lower().startswith("javascript:"))
            lien.click()
            self.verifier_rien_n_a_tourne(alice)
            alice.aller("/wiki/root/piege")
        # The raw view shows the text as written, as text.
        alice.aller("/brut/root/piege")
        self.verifier_rien_n_a_tourne(alice)
        self.assertEqual(alice.texte("#texte-brut").strip(), TEXTE_PIEGE.strip())
        self.assertEqual(alice.tous("#texte-brut *"), [])

        # Names: of categories (in the listing, the breadcrumbs, the rights table) and of a
        # user (on every page of his).
        alice.aller("/wiki/root")
        for nom in NOMS_PIEGES:
            alice.creer_categorie(nom)
            self.assertFalse(alice.avis_est_erreur(), alice.avis())
            self.verifier_rien_n_a_tourne(alice)
        alice.aller("/wiki/root")
        noms = [a.text for a in alice.tous("#elements a.lien-element")]
        for nom in NOMS_PIEGES:
            self.assertIn(nom, noms)
        self.assertEqual(alice.tous("#elements img, #elements svg, #elements script"), [])
        alice.soumettre(alice.element(NOMS_PIEGES[0]).find_element(By.CSS_SELECTOR, "a.lien-element"))
        self.verifier_rien_n_a_tourne(alice)
        self.assertEqual(alice.texte("#fil-ariane [aria-current=page]"), NOMS_PIEGES[0])
        alice.aller("/droits/root")
        self.verifier_rien_n_a_tourne(alice)
        self.assertIn(NOMS_PIEGES[1], alice.texte("#droits"))
        alice.aller("/recherche?" + urllib.parse.urlencode(
            {"chemin": "root", "nom": NOMS_PIEGES[2], "sous": "1"}))
        self.verifier_rien_n_a_tourne(alice)

        mallory_nom = "<b onmouseover=alert(1)>m"
        mallory = Visiteur(self.navigateur())
        mallory.inscrire(mallory_nom, "mdp")
        self.assertEqual(mallory.texte("#utilisateur"), mallory_nom)
        self.verifier_rien_n_a_tourne(mallory)

        # A message, arriving live and listed on the messages page.
        alice.aller("/wiki/root")
        mallory.envoyer_message("alice", MESSAGE_PIEGE)
        alice.attendre(lambda n: any("message2" in t for t in alice.messages_directs()),
                       message="le message n'est pas arrivé")
        self.verifier_rien_n_a_tourne(alice)
        self.assertEqual(alice.tous("#messages-direct img, #messages-direct script"), [])
        (texte,) = [t for t in alice.messages_directs() if "message2" in t]
        self.assertIn(MESSAGE_PIEGE, texte)
        self.assertIn(mallory_nom, texte)
        alice.aller("/messages")
        self.verifier_rien_n_a_tourne(alice)
        self.assertEqual(alice.tous("#messages img, #messages script, #messages b"), [])
        self.assertTrue(any(MESSAGE_PIEGE in li.text for li in alice.tous("#messages li.message")))
        # The page that the list keeps after a reload shows the same text as text.
        alice.aller("/wiki/root")
        self.verifier_rien_n_a_tourne(alice)
        self.assertEqual(alice.tous("#messages-direct img, #messages-direct script"), [])

    def test_une_modification_sans_jeton_ou_d_un_autre_site_est_refusee(self):
        alice = Visiteur(self.navigateur())
        alice.inscrire("alice", "mdp-alice")
        alice.aller("/wiki/root")
        jeton = alice.jeton()
        self.assertRegex(jeton, r"^[0-9a-f]{32}$")
        cookie = {"Cookie": f"wikiweb_session={alice.cookie_session()}"}
        origine = {"Origin": harnais.ADRESSE_WEB}

        def creer(nom, jeton_envoye, entetes):
            champs = {"chemin": "root", "nom": nom, "retour": "/wiki/root"}
            if jeton_envoye is not None:
                champs["jeton"] = jeton_envoye
            return harnais.requete("POST", "/action/mkCat", champs, dict(cookie, **entetes))

        refus = [
            ("sans_jeton", None, origine),
            ("jeton_vide", "", origine),
            ("jeton_faux", "0" * 32, origine),
            ("jeton_autre_casse", jeton.upper(), origine),
            ("autre_origine", jeton, {"Origin": "http://autre.exemple"}),
            ("autre_port", jeton, {"Origin": f"http://{harnais.HOTE}:9999"}),
            ("origine_nulle", jeton, {"Origin": "null"}),
        ]
        for nom, jeton_envoye, entetes in refus:
            with self.subTest(nom):
                self.assertEqual(creer(nom, jeton_envoye, entetes).statut, 403)
        # The same request with the token and from the site itself is accepted.
        r = creer("accepte", jeton, origine)
        self.assertEqual(r.statut, 303, r)

        # A page of another site posts a form to the wiki in alice's browser.
        self.site_hostile(f"""<!doctype html><html><body>
<form id="f" method="post" action="{harnais.ADRESSE_WEB}/action/mkCat">
<input name="chemin" value="root"><input name="nom" value="piege_csrf">
<input name="retour" value="/wiki/root"><input name="jeton" value="devine"></form>
<script>document.getElementById('f').submit();</script></body></html>""")
        alice.n.get("http://localhost:9000/index.html")
        alice.attendre(lambda n: n.current_url.startswith(harnais.ADRESSE_WEB),
                       message="le formulaire hostile n'est pas parti")
        # The session's listing, read with its cookie as alice's browser had it.
        r = harnais.requete("GET", "/wiki/root", entetes=cookie)
        self.assertEqual(r.statut, 200, r)
        self.assertIn(">accepte<", r.corps)
        for nom, _, _ in refus + [("piege_csrf", None, None)]:
            self.assertNotIn(f">{nom}<", r.corps)

    def site_hostile(self, page):
        """Serves `page` as http://localhost:9000/index.html: another site than the wiki's
        (127.0.0.1), though on the same machine."""
        dossier = os.path.join(self.repertoire, "hostile")
        os.makedirs(dossier, exist_ok=True)
        with open(os.path.join(dossier, "index.html"), "w") as f:
            f.write(page)
        gestionnaire = lambda *a, **k: http.server.SimpleHTTPRequestHandler(  # noqa: E731
            *a, directory=dossier, **k)
        serveur = http.server.ThreadingHTTPServer(("127.0.0.1", 9000), gestionnaire)
        threading.Thread(target=serveur.serve_forever, daemon=True).start()
        self.addCleanup(serveur.server_close)
        self.addCleanup(serveur.shutdown)

    def test_un_lien_venu_d_un_autre_site_ne_deconnecte_pas(self):
        # The session cookie is SameSite=Strict: a request that comes from another site
        # arrives without it, and must not replace it in the browser.
        alice = Visiteur(self.navigateur())
        alice.inscrire("alice", "mdp-alice")
        alice.aller("/wiki/root")
        session = alice.cookie_session()
        self.site_hostile(f'<!doctype html><a id="lien" href="{harnais.ADRESSE_WEB}/wiki/root">le wiki</a>')
        alice.n.get("http://localhost:9000/index.html")
        alice.soumettre(alice.un("#lien"))
        self.assertEqual(alice.cookie_session(), session)
        alice.aller("/wiki/root")
        self.assertEqual(alice.adresse(), "/wiki/root")
        self.assertEqual(alice.texte("#utilisateur"), "alice")

    def test_un_chemin_qui_remonte_ou_cache_des_barres_n_atteint_rien_hors_de_l_arbre(self):
        v = Visiteur(self.navigateur())
        v.inscrire("alice", "mdp-alice")
        v.aller("/wiki/root")
        v.creer_categorie("cours")
        cookie = {"Cookie": f"wikiweb_session={v.cookie_session()}"}
        # Secrets beside the tree: in the data directory and in wikiweb's directory.
        secret = "SECRET-HORS-DE-L-ARBRE"
        for dossier in (self.serveurs.donnees, self.repertoire):
            with open(os.path.join(dossier, "secret"), "w") as f:
                f.write(secret + "\n")
        interdits = [secret, "adresse_diffusion", "root:x:0:0", harnais.MOT_DE_PASSE_ADMIN_DIGEST]
        chemins = [
            "/wiki/root/../secret",
            "/wiki/root/../../secret",
            "/wiki/root/cours/../../parametres",
            "/wiki/root/%2e%2e/secret",
            "/wiki/root/%2E%2E/infos_serveur",
            "/wiki/root/..%2fsecret",
            "/wiki/root/..%2Finfos_serveur",
            "/wiki/root%2f..%2f..%2fsecret",
            "/wiki/root/cours%2F..%2F..%2Fparametres",
            "/wiki/root/%2e%2e%2f%2e%2e%2f%2e%2e%2fetc%2fpasswd",
            "/wiki/root/..%5csecret",
            "/wiki/root/.%2e/secret",
            "/wiki/root/%252e%252e/secret",
            "/wiki/root/cours%00/secret",
            "/wiki//secret",
            "/wiki/../../../../etc/passwd",
            "/brut/root/../secret",
            "/brut/root/%2e%2e/infos_serveur",
            "/brut/root/..%2f..%2fetc%2fpasswd",
            "/droits/root/%2e%2e",
            "/edition/root/%2e%2e/secret",
            "/nouvel-article/root/..%2f..",
            "/statique/../secret",
            "/statique/%2e%2e/secret",
            "/statique/..%2f..%2fsecret",
            "/statique/..%2f..%2f..%2f..%2f..%2f..%2fetc%2fpasswd",
            "/statique/%2e%2e%2f%2e%2e%2fsecret",
            "//etc/passwd",
            "/../../../../etc/passwd",
            "/%2e%2e/%2e%2e/etc/passwd",
        ]
        for chemin in chemins:
            with self.subTest(chemin):
                r = harnais.requete("GET", chemin, entetes=cookie)
                for texte in interdits:
                    self.assertNotIn(texte, r.corps)
                self.assertNotEqual(r.statut, 200, r)
        # The same forms of path for the changes: nothing made or removed outside the tree.
        jeton = v.jeton()
        for chemin in ["root/..", "root/../..", "..", "root/cours/../..", "root%2f.."]:
            with self.subTest(chemin):
                for commande, champs in [("mkCat", {"nom": "evasion"}),
                                         ("rmCat", {"nom": "secret"}),
                                         ("mkArt", {"nom": "evasion", "texte": "x"})]:
                    corps = dict(champs, chemin=chemin, jeton=jeton, retour="/wiki/root")
                    harnais.requete("POST", f"/action/{commande}", corps,
                                    dict(cookie, Origin=harnais.ADRESSE_WEB))
        for dossier in (self.serveurs.donnees, self.repertoire, os.path.dirname(self.repertoire)):
            self.assertFalse(os.path.exists(os.path.join(dossier, "evasion")), dossier)
        self.assertTrue(os.path.exists(os.path.join(self.serveurs.donnees, "secret")))
        # The tree itself still answers.
        self.assertEqual(harnais.requete("GET", "/wiki/root/cours", entetes=cookie).statut, 200)

    def test_les_pages_interdisent_script_en_ligne_cadres_et_ressources_exterieures(self):
        v = Visiteur(self.navigateur())
        v.inscrire("alice", "mdp-alice")
        v.aller("/wiki/root")
        v.creer_article("notes", "[dehors](https://exemple.invalid/)")
        cookie = {"Cookie": f"wikiweb_session={v.cookie_session()}"}
        for adresse in ["/connexion", "/wiki/root", "/wiki/root/notes", "/brut/root/notes",
                        "/edition/root/notes", "/groupes", "/messages", "/connectes",
                        "/recherche?chemin=root&nom=notes", "/droits/root"]:
            with self.subTest(adresse):
                # (The sign-in page is a visitor's: a signed-in user is sent on.)
                r = harnais.requete("GET", adresse,
                                    entetes={} if adresse == "/connexion" else cookie)
                self.assertEqual(r.statut, 200, r)
                csp = r.entete("Content-Security-Policy") or ""
                self.assertIn("script-src", csp.replace("default-src", "script-src"))
                self.assertNotIn("unsafe-inline", csp)
                self.assertNotIn("unsafe-eval", csp)
                self.assertTrue("frame-ancestors 'none'" in csp
                                or (r.entete("X-Frame-Options") or "").upper() == "DENY", r.entetes)
                self.assertEqual((r.entete("X-Content-Type-Options") or "").lower(), "nosniff")
                v.aller(adresse)
                for script in v.tous("script"):
                    src = script.get_attribute("src") or ""
                    self.assertTrue(src.startswith(harnais.ADRESSE_WEB + "/"), src)
                for element in v.tous("[src], link[href]"):
                    valeur = element.get_attribute("src") or element.get_attribute("href")
                    self.assertTrue(valeur.startswith(harnais.ADRESSE_WEB + "/"), valeur)
                # The edit page's exchange ends before the next address.
                if v.existe("#edition-annuler"):
                    v.soumettre(v.un("#edition-annuler"))


if __name__ == "__main__":
    harnais.lancer()
