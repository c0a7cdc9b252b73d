"""wikiweb's pages as a hostile user tries them, through raw HTTP requests: no GET changes
anything, every page that shows a text asks for the read right, no address or form makes
more than one request on the wire, a Location never leads off the site, the administrator's
page is his alone, and a removal or a reboot is asked once more."""
import os
import re
import time
import urllib.parse

import harnais

JETON = re.compile(r'name="jeton" value="([0-9a-f]{32})"')
EDITION = re.compile(r'name="edition" value="([0-9a-f]{32})"')
PORT_WIKI_HEXA = f"{harnais.PORT_WIKI:04X}"


class Client:
    """One browser's cookies and token, without a browser."""

    def __init__(self):
        self.cookies = {}
        self.jeton = None

    def _entetes(self, entetes=None):
        e = dict(entetes or {})
        if self.cookies:
            e["Cookie"] = "; ".join(f"{k}={v}" for k, v in self.cookies.items())
        return e

    def _garder(self, r):
        for cle, valeur in r.entetes:
            if cle.lower() == "set-cookie":
                nom, _, reste = valeur.partition("=")
                contenu = reste.split(";", 1)[0]
                if contenu:
                    self.cookies[nom] = contenu
                else:
                    self.cookies.pop(nom, None)
        trouve = JETON.search(r.corps)
        if trouve:
            self.jeton = trouve.group(1)
        return r

    def get(self, chemin):
        return self._garder(harnais.requete("GET", chemin, entetes=self._entetes()))

    def post(self, chemin, champs):
        corps = dict(champs, jeton=self.jeton)
        return self._garder(harnais.requete("POST", chemin, corps, self._entetes()))

    def suivre(self, r):
        """The page a 303 leads to."""
        return self.get(r.entete("Location")) if r.statut == 303 else r

    def entrer(self, nom, mot_de_passe, inscrire=True):
        self.get("/connexion")
        r = self.post("/inscription" if inscrire else "/connexion",
                      {"nom": nom, "mot_de_passe": mot_de_passe, "confirmation": mot_de_passe})
        assert r.statut == 303 and "wikiweb_session" in self.cookies, r
        self.get("/connectes")
        return self

    def action(self, commande, retour="/wiki/root", **champs):
        return self.post(f"/action/{commande}", dict(champs, retour=retour))


def connexions_au_wiki():
    """The established TCP connections to the wiki server's port in this test's network
    namespace (each seen from its client's side)."""
    n = 0
    for fichier in ("/proc/net/tcp", "/proc/net/tcp6"):
        if not os.path.exists(fichier):
            continue
        with open(fichier) as f:
            for ligne in f.readlines()[1:]:
                champs = ligne.split()
                if champs[2].endswith(":" + PORT_WIKI_HEXA) and champs[3] == "01":
                    n += 1
    return n


class Pages(harnais.TestWeb):
    def journal(self, nom):
        """The requests the server logged for `nom` so far (one per line)."""
        chemin = os.path.join(self.serveurs.donnees, "Utilisateur", nom)
        if not os.path.exists(chemin):
            return []
        with open(chemin, encoding="utf-8", errors="replace") as f:
            return [l for l in f.read().split("\n") if l and not l.startswith("-----")]

    def test_aucun_get_ne_change_rien(self):
        alice = Client().entrer("alice", "mdp-alice")
        alice.action("mkCat", chemin="root", nom="cours")
        alice.action("mkArt", chemin="root/cours", nom="notes", texte="v1")
        r = alice.suivre(alice.post("/edition/root/cours/notes", {"ouvrir": "1"}))
        alice.post("/edition/root/cours/notes",
                   {"edition": EDITION.search(r.corps).group(1), "texte": "v2"})
        alice.action("mkCat", chemin="root/cours", nom="vide")
        admin = Client().entrer(harnais.ADMIN, harnais.MOT_DE_PASSE_ADMIN, inscrire=False)
        bob = Client().entrer("bob", "mdp-bob")

        def etat():
            return (alice.get("/wiki/root/cours").corps.count("verrouille"),
                    re.findall(r'<tr class="modification">.*?</tr>', alice.get("/modifications").corps),
                    re.findall(r'class="lien-element"[^>]*>[^<]*', alice.get("/wiki/root/cours").corps),
                    re.findall(r'<span class="nom-groupe">[^<]*</span>', alice.get("/groupes").corps))

        avant = etat()
        connexions = connexions_au_wiki()
        self.assertEqual(avant[0], 0)
        # Every GET address of web/ROUTES.md, with the queries its forms send, and the edit
        # page an image or a link would open; each as every kind of user (/evenements, a
        # stream that does not end, is the edit page's own and tried by its tests).
        adresses = [
            "/", "/connexion", "/wiki/root", "/wiki/root/cours", "/wiki/root/cours/notes",
            "/brut/root/cours/notes", "/droits/root/cours", "/edition/root/cours/notes",
            "/edition/root/cours/notes?edition=" + "0" * 32, "/nouvel-article/root/cours",
            "/recherche?chemin=root&nom=notes&sous=1", "/recherche?chemin=root&nom=notes",
            "/historique/root/cours/notes", "/historique/root/cours/notes?page=2",
            "/revision/root/cours/notes?n=1", "/diff/root/cours/notes?a=1&b=2",
            "/modifications", "/modifications?k=3", "/modifications?k=5000",
            "/modifications?k=0", "/chercher?chemin=root&mots=v2",
            "/modifications?page=2", "/chercher?chemin=root&mots=v2&page=9",
            "/diff/root/cours/notes?date=2000-01-01%2000%3A00%3A00",
            "/connexion?retour=%2Fwiki%2Froot%2Fcours",
            "/connectes", "/groupes", "/messages", "/admin", "/admin/crash", "/admin/reboot",
            "/statique/wiki.css", "/statique/direct.js",
            # Commands named in a GET: nothing runs.
            "/action/mkCat?chemin=root&nom=get", "/action/reboot?confirmer=oui",
            "/action/crash?confirmer=oui", "/deconnexion", "/edition-fin", "/messages/lus?jusqua=9",
            "/action/rmCat?chemin=root/cours&nom=vide&confirmer=oui",
        ]
        for client in (alice, bob, admin, Client()):
            for adresse in adresses:
                with self.subTest(adresse=adresse):
                    r = client.get(adresse)
                    self.assertNotIn(r.statut, (500, 502), r)
                    self.assertNotIn('id="texte-edition"', r.corps)
        self.assertEqual(etat(), avant)
        self.assertEqual(connexions_au_wiki(), connexions)
        # The three sessions still work, and alice is still signed in.
        self.assertIn('id="utilisateur">alice<', alice.get("/wiki/root").corps)
        # The edit page offers a button, a POST with the token, to open the edit.
        page = alice.get("/edition/root/cours/notes").corps
        self.assertRegex(page, r'<form method="post" action="/edition/root/cours/notes" '
                               r'class="form-modifier"><input type="hidden" name="jeton"')
        self.assertRegex(alice.get("/wiki/root/cours/notes").corps,
                         r'action="/edition/root/cours/notes" class="form-modifier">.*'
                         r'<button type="submit" id="lien-edition">Modifier</button>')

    def test_le_droit_de_lire_sur_chaque_page_qui_montre_un_texte(self):
        alice = Client().entrer("alice", "mdp-alice")
        alice.action("mkArt", chemin="root", nom="urne", texte="Bulletin secret.")
        r = alice.suivre(alice.post("/edition/root/urne", {"ouvrir": "1"}))
        alice.post("/edition/root/urne", {"edition": EDITION.search(r.corps).group(1),
                                          "texte": "Bulletin secret, seconde version."})
        drapeaux = dict(zip(["deu", "dlu", "dsu", "deg", "dlg", "dsg", "deo", "dlo", "dso"],
                            "111100100"))
        r = alice.action("mdArtD", chemin="root", nom="urne",
                         **{k: v for k, v in drapeaux.items() if v == "1"})
        self.assertEqual(r.statut, 303)
        self.assertIn("article a été modifié.", alice.get("/wiki/root").corps)
        # bob may write it, not read it.
        bob = Client().entrer("bob", "mdp-bob")
        for adresse in ["/wiki/root/urne", "/brut/root/urne", "/historique/root/urne",
                        "/revision/root/urne?n=1", "/revision/root/urne?n=2",
                        "/diff/root/urne?a=1&b=2", "/edition/root/urne"]:
            with self.subTest(adresse):
                r = bob.get(adresse)
                self.assertNotIn("Bulletin", r.corps)
                if adresse != "/edition/root/urne":
                    self.assertEqual(r.statut, 403, r)
        self.assertNotIn('class="resultat"', bob.get("/chercher?chemin=root&mots=secret").corps)
        # His edit page: an empty text area, and it says why.
        r = bob.post("/edition/root/urne", {"ouvrir": "1"})
        self.assertEqual(r.statut, 303, r)
        page = bob.get(r.entete("Location"))
        self.assertEqual(page.statut, 200)
        self.assertIn('<textarea id="texte-edition" name="texte" rows="22"></textarea>', page.corps)
        self.assertIn('id="edition-sans-lecture"', page.corps)
        self.assertNotIn("Bulletin", page.corps)
        bob.post("/edition/root/urne", {"edition": EDITION.search(page.corps).group(1),
                                        "texte": "Le bulletin de bob."})
        self.assertIn("Le bulletin de bob.", alice.get("/brut/root/urne").corps)

        # What is not there: 404, on every page that shows a text or a listing.
        for adresse in ["/wiki/root/absent", "/brut/root/absent", "/historique/root/absent",
                        "/revision/root/absent?n=1", "/revision/root/urne?n=99",
                        "/revision/root/urne?n=x", "/diff/root/absent?a=1&b=2",
                        "/diff/root/urne?a=1&b=x", "/droits/root/absent",
                        "/wiki/root/absent/plus", "/brut/root/absent/plus",
                        "/recherche?chemin=root/absent&nom=x", "/recherche?chemin=root/urne&nom=x",
                        "/chercher?chemin=root/absent&mots=x"]:
            with self.subTest(adresse):
                self.assertEqual(alice.get(adresse).statut, 404, adresse)
        r = alice.post("/edition/root/absent", {"ouvrir": "1"})
        self.assertIn(r.statut, (403, 404), r)
        # And what is refused: 403.
        alice.action("mkCat", chemin="root", nom="prive")
        alice.action("mkArt", chemin="root/prive", nom="journal", texte="Intime.")
        alice.action("mdCatD", chemin="root", nom="prive", deu="1", dlu="1", dsu="1")
        # (An article has rights of its own: the category's do not hide it.)
        for adresse in ["/wiki/root/prive", "/droits/root/prive", "/admin", "/admin/crash",
                        "/admin/reboot"]:
            with self.subTest(adresse):
                r = bob.get(adresse)
                self.assertEqual(r.statut, 403, r)
                self.assertNotIn("Intime", r.corps)

    def test_chaque_demande_tient_en_une_lecture_du_serveur(self):
        bob = Client().entrer("bob", "mdp-bob")
        alice = Client().entrer("alice", "mdp-alice")
        admin = Client().entrer(harnais.ADMIN, harnais.MOT_DE_PASSE_ADMIN, inscrire=False)
        bob.action("mkArt", chemin="root", nom="a", texte="x")
        # The tail that a cut request would run as a command of its own: a group made.
        queue = "15xxxxxxxg"
        # Each route that builds a request from what the browser sends, the codes of the
        # requests it may send (besides the session's own re-reading of the group and of the
        # administrator's list, 20 and 32), the lengths of the name or text around the
        # point where its request reaches 1024 bytes, and how it is given.
        longs = range(990, 1026)
        routes = [
            ("ls, cat", ("04", "24"), longs, lambda n: bob.get("/wiki/root/" + n)),
            ("cat", ("24",), longs, lambda n: bob.get("/brut/root/" + n)),
            ("lsDroit", ("23",), longs, lambda n: bob.get("/droits/root/" + n)),
            ("historique", ("35",), longs, lambda n: bob.get("/historique/root/" + n)),
            ("findR", ("09",), longs, lambda n: bob.get("/recherche?chemin=root&sous=1&nom=" + n)),
            ("chercher", ("40",), longs, lambda n: bob.get("/chercher?chemin=root&mots=" + n)),
            ("mkCat", ("05",), longs, lambda n: bob.action("mkCat", chemin="root", nom=n)),
            ("mdCat", ("07",), longs,
             lambda n: bob.action("mdCat", chemin="root", nom="a", nouveau=n)),
            ("mkGrp", ("15",), longs, lambda n: bob.action("mkGrp", nom=n)),
            ("bannir", ("29",), longs, lambda n: bob.action("bannir", nom=n)),
            ("send", ("22",), longs, lambda n: bob.action("send", retour="/messages",
                                                          destinataire="alice", texte=n)),
            ("mkArt", ("11",), longs, lambda n: bob.action("mkArt", chemin="root", nom=n, texte="t")),
            ("mdArt (nom)", ("12",), longs,
             lambda n: bob.action("mdArt", chemin="root", nom="a", nouveau=n)),
            ("rmArt", ("13",), longs, lambda n: bob.action("rmArt", chemin="root", nom=n)),
            # A removal first lists the category, to ask before removing what it holds.
            ("rmCat", ("04", "10"), longs, lambda n: bob.action("rmCat", chemin="root", nom=n)),
            ("mdCatD", ("06",), longs,
             lambda n: bob.action("mdCatD", chemin="root", nom=n, deu="1", dlu="1")),
            ("mdArtD", ("14",), longs,
             lambda n: bob.action("mdArtD", chemin="root", nom=n, deu="1", dlu="1")),
            ("bannirArticle", ("31",), longs,
             lambda n: bob.action("bannirArticle", chemin="root", nom=n)),
            ("restaurer", ("38",), longs,
             lambda n: bob.action("restaurer", chemin="root", nom=n, numero="1")),
            ("rjGrp", ("19",), longs, lambda n: bob.action("rjGrp", retour="/groupes", nom=n)),
            ("accepter", ("21",), longs,
             lambda n: bob.action("accepter", retour="/groupes", nom=n)),
            ("uQuitGrp", ("26",), longs,
             lambda n: bob.action("uQuitGrp", retour="/groupes", nom=n)),
            ("mdGrp", ("18",), longs,
             lambda n: bob.action("mdGrp", retour="/groupes", nom="utilisateurs", nouveau=n)),
            ("rmGrp", ("16",), longs, lambda n: bob.action("rmGrp", retour="/groupes", nom=n)),
            ("debanUti", ("34",), longs, lambda n: bob.action("debanUti", retour="/admin", nom=n)),
            ("debanTextes", ("33",), longs,
             lambda n: bob.action("debanTextes", retour="/admin", chemin="root", nom=n)),
            # mdArt carries the name twice.
            ("mdArt", ("24", "12", "86"), range(490, 520),
             lambda n: bob.post("/edition/root/" + n, {"ouvrir": "1"})),
        ]

        def nouvelles_lignes():
            nonlocal lus
            admin.action("enregistrer", retour="/admin")
            lignes = self.journal("bob")[lus:]
            lus += len(lignes)
            return lignes

        lus = 0
        nouvelles_lignes()
        for route, codes, longueurs, appel in routes:
            # Names from below to above what one read holds, each ending in the tail: at
            # the length where a cut would fall just before it, it must not run.
            for longueur in longueurs:
                nom = "A" * (longueur - len(queue)) + queue
                with self.subTest(route=route, longueur=longueur):
                    r = appel(nom)
                    self.assertLess(r.statut, 500, r)
                    lignes = nouvelles_lignes()
                    for ligne in lignes:
                        self.assertIn(ligne[:2], codes + ("20", "32"), ligne[:40])
                        self.assertLessEqual(len(ligne.encode()), 1024)
                    for code in codes:
                        self.assertLessEqual([l[:2] for l in lignes].count(code), 1, lignes)
                    # Refused before it left: the page says why, the form's text kept.
                    if not lignes and route in ("mkCat", "send"):
                        page = bob.suivre(r).corps
                        self.assertRegex(page, 'id="avis" class="avis erreur"[^>]*>'
                                               'Le (nom|message) est trop long')
                        self.assertIn(nom, page)
                        nouvelles_lignes()
        self.assertNotIn('<span class="nom-groupe">g</span>', bob.get("/groupes").corps)

        # A 5,000-character message is refused whole, with the figure, and kept.
        texte = "Bonjour. " + "x" * 4991
        r = bob.action("send", retour="/messages", destinataire="alice", texte=texte)
        page = bob.suivre(r).corps
        self.assertIn("Le message est trop long : 1010 caractères au plus.", page)
        self.assertIn(">" + texte + "</textarea>", page)
        self.assertIn('value="alice"', page)
        self.assertNotIn("Bonjour.", alice.get("/messages").corps)
        # The box says how much room there is, for the script that counts what is left.
        self.assertIn('data-taille-max="1015"', alice.get("/messages").corps)

    def test_une_adresse_de_retour_ne_mene_jamais_hors_du_site(self):
        alice = Client().entrer("alice", "mdp-alice")
        for retour in ["/\t/evil.example/", "/\n/evil.example/", "/\r/evil.example/",
                       "//evil", "/\\evil", "/\\/evil", "/ /evil", "http://evil.example/",
                       "/\x0b/evil", "/\u00a0/evil", "/wiki/root\t"]:
            for adresse, champs in [("/action/mkCat", {"chemin": "root", "nom": "x"}),
                                    ("/messages/lus", {"jusqua": "0"}),
                                    ("/edition-fin", {"edition": "0" * 32})]:
                with self.subTest(retour=retour, adresse=adresse):
                    r = alice.post(adresse, dict(champs, retour=retour))
                    self.assertEqual(r.statut, 303, r)
                    lieu = r.entete("Location")
                    self.assertEqual(lieu, "/")
        for retour in ["/wiki/root", "/historique/root/a?page=2", "/wiki/root/%C3%A9t%C3%A9"]:
            r = alice.post("/messages/lus", {"jusqua": "0", "retour": retour})
            self.assertEqual(r.entete("Location"), retour)

    def test_l_administration_pour_l_administrateur_seul(self):
        admin = Client().entrer(harnais.ADMIN, harnais.MOT_DE_PASSE_ADMIN, inscrire=False)
        self.assertIn('id="lien-admin"', admin.get("/wiki/root").corps)
        self.assertEqual(admin.get("/admin").statut, 200)
        carol = Client().entrer("carol", "mdp-carol")
        self.assertNotIn('id="lien-admin"', carol.get("/wiki/root").corps)
        # mallory denounced, then banned by the administrator: the server refuses him
        # everything, the administrator's link and page with it.
        mallory = Client().entrer("mallory", "mdp-mallory")
        carol.action("bannir", retour="/connectes", nom="mallory")
        r = admin.action("accepter", retour="/admin", nom="mallory")
        self.assertNotIn('class="avis erreur"', admin.suivre(r).corps)
        for client in (mallory, Client().entrer("mallory", "mdp-mallory", inscrire=False)):
            page = client.get("/wiki/root").corps
            self.assertNotIn('id="lien-admin"', page)
            r = client.get("/admin")
            self.assertEqual(r.statut, 403, r)
            self.assertNotIn("articles-denonces", r.corps)
            self.assertNotIn("form-reboot", r.corps)

    def test_suppression_d_une_categorie_pleine_et_redemarrage_demandent_confirmation(self):
        alice = Client().entrer("alice", "mdp-alice")
        alice.action("mkCat", chemin="root", nom="pleine")
        alice.action("mkCat", chemin="root/pleine", nom="dedans")
        alice.action("mkArt", chemin="root/pleine", nom="note", texte="x")
        alice.action("mkCat", chemin="root", nom="vide")
        # Empty: removed at once.
        r = alice.action("rmCat", chemin="root", nom="vide")
        self.assertEqual(r.statut, 303)
        self.assertIn("« vide » a été supprimé", alice.suivre(r).corps)
        # Holding elements: a page says what goes with it; nothing is removed yet.
        r = alice.action("rmCat", chemin="root", nom="pleine")
        self.assertEqual(r.statut, 200, r)
        self.assertIn('id="form-rmcat-confirmer"', r.corps)
        self.assertIn("<li>dedans</li>", r.corps)
        self.assertIn("<li>note</li>", r.corps)
        self.assertIn('href="/wiki/root/pleine"', alice.get("/wiki/root").corps)
        r = alice.action("rmCat", chemin="root", nom="pleine", confirmer="oui")
        self.assertIn("« pleine » a été supprimé", alice.suivre(r).corps)
        self.assertNotIn('href="/wiki/root/pleine"', alice.get("/wiki/root").corps)

        admin = Client().entrer(harnais.ADMIN, harnais.MOT_DE_PASSE_ADMIN, inscrire=False)
        r = admin.action("reboot", retour="/admin")
        self.assertEqual(r.entete("Location"), "/admin/reboot")
        page = admin.suivre(r).corps
        self.assertIn('id="form-reboot-confirmer"', page)
        self.assertIn('name="confirmer" value="oui"', page)
        # The server did not go: the administrator's session still reads.
        time.sleep(0.5)
        self.assertEqual(admin.get("/admin").statut, 200)
        self.assertTrue(self.serveurs.wiki.p.poll() is None)


if __name__ == "__main__":
    harnais.lancer()
