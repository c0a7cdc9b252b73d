"""The browser's own words: the outcomes, refusals and notices a person meets while using
the wiki read as sentences for him (no command names, no terminal syntax, no protocol
marks); the rights page in words, scrolling inside its own box on a phone; and reading
without an account through wikiweb's guest account."""
import json
import os
import re

from selenium.webdriver.common.by import By

import droits_test
import harnais
from visiteur import Visiteur

# What only a terminal user or the protocol should see.
INTERDITS = [
    re.compile(r"<\s*ls -mg\s*>"),
    re.compile(r"<\s*(accepter|send)\b"),
    re.compile(r"#t\w"),
    re.compile(r"[Vv]euillez entrer la commande"),
    re.compile(r"\bla commande (cd|mdCat|rmGrp|mdArt)\b"),
    re.compile(r"\b(mkCat|mdCat|mdArt|rmCat|rmArt|rmGrp|mkGrp|lsDroit|ls -mg)\b"),
    re.compile(r"Regardez dans le dossier"),
    re.compile(r"^f#", re.M),
]

DRAPEAUX = droits_test.DRAPEAUX
QUI = {"u": "Propriétaire", "g": "Groupe", "o": "Autres"}
QUOI = {"l": "lire", "e": "écrire", "s": "supprimer"}

# A directory where the phone's screenshot of the rights page is saved (WIKI_CAPTURES=...),
# as docs/images/telephone.png is taken.
CAPTURES = os.environ.get("WIKI_CAPTURES")


def envoyer(v, action, champs):
    """Posts `champs` to `action` from the current page, as a form of the site would (its
    token), and waits for the page it leads to."""
    bouton = v.n.execute_script(
        """
        var f = document.createElement("form");
        f.method = "post"; f.action = arguments[0];
        var champs = arguments[1];
        champs.jeton = document.querySelector("input[name=jeton]").value;
        for (var nom in champs) {
          var i = document.createElement("input");
          i.type = "hidden"; i.name = nom; i.value = champs[nom];
          f.appendChild(i);
        }
        var b = document.createElement("button");
        b.type = "submit"; b.textContent = "envoyer";
        f.appendChild(b);
        document.body.appendChild(f);
        return b;
        """, action, champs)
    v.soumettre(bouton)


def inscrit(test, nom, categorie=None, articles=()):
    """A new browser of `nom`, registered (password "mdp-" + nom); with `categorie`, that
    category made in the root and `articles` (name, text) written on the root's page."""
    v = Visiteur(test.navigateur())
    v.inscrire(nom, "mdp-" + nom)
    if categorie:
        v.aller("/wiki/root")
        v.creer_categorie(categorie)
        for article, texte in articles:
            v.creer_article(article, texte)
    return v


def statut_post(v, adresse, champs):
    """The status wikiweb answers a same-site POST of `champs` (with the page's token),
    redirections not followed."""
    return v.n.execute_async_script(
        """
        var fini = arguments[arguments.length - 1];
        var champs = arguments[1];
        champs.jeton = document.querySelector("input[name=jeton]").value;
        fetch(arguments[0], {method: "POST", body: new URLSearchParams(champs),
                             redirect: "manual", credentials: "same-origin"})
          .then(function (r) { fini(r.type === "opaqueredirect" ? 303 : r.status); },
                function (e) { fini(String(e)); });
        """, adresse, champs)


class Mots(harnais.TestWeb):
    def verifier_mots(self, v, ou):
        """The page shown reads as the browser's: none of the terminal's words."""
        texte = v.un("body").text
        for motif in INTERDITS:
            self.assertIsNone(motif.search(texte), f"{ou} : {motif.pattern!r} dans {texte!r}")

    def attendre_notice(self, v, morceau):
        """Reloads until a notice holding `morceau` is listed in the messages panel."""
        def arrivee(_):
            v.aller("/messages")
            return any(morceau in m for m in v.messages_directs())
        v.attendre(arrivee, message=f"pas de notice « {morceau} »")

    def test_les_issues_les_refus_et_les_notices_sont_dits_pour_une_personne(self):
        bob = inscrit(self, "bob")
        alice = inscrit(self, "alice", "histoire", [("notes", "Premières notes.")])

        # Each outcome: what the page says, whether it is a refusal, and where it was met.
        def issue(ou, attendu, erreur):
            self.verifier_mots(alice, ou)
            if attendu is not None:
                self.assertEqual(alice.avis(), attendu, ou)
                self.assertEqual(alice.avis_est_erreur(), erreur, ou)

        # A rename (the wire's reply follows the edit exchange's "#t").
        alice.aller("/wiki/root")
        envoyer(alice, "/action/mdArt", {"retour": "/wiki/root", "chemin": "root",
                                         "nom": "notes", "nouveau": "cours"})
        issue("renommer un article", "« cours » a été enregistré.", False)
        # An article's rename asked of a category, and a category read as an article.
        envoyer(alice, "/action/mdArt", {"retour": "/wiki/root", "chemin": "root",
                                         "nom": "histoire", "nouveau": "geo"})
        issue("mdArt sur une catégorie", "C'est une catégorie : modifiez-la depuis sa page.", True)
        alice.aller("/brut/root/histoire")
        issue("le texte brut d'une catégorie", None, True)
        self.assertEqual(alice.texte("#brut-refus"), "C'est une catégorie, pas un article.")
        alice.aller("/historique/root/inconnu")
        issue("l'historique d'un article absent", None, True)
        self.assertEqual(alice.texte("#raison"), "Cet article n'existe pas.")
        # A saved edit.
        alice.editer("root/cours")
        alice.poser("#texte-edition", "Notes revues.")
        alice.soumettre(alice.un("#edition-enregistrer"))
        issue("enregistrer une modification", "« cours » a été enregistré.", False)

        # Groups: a request to join tells the owner in words; the owner leaving is told
        # how; a rename that succeeded is a success.
        bob.aller("/groupes")
        envoyer(bob, "/action/mkGrp", {"retour": "/groupes", "nom": "club"})
        self.assertFalse(bob.avis_est_erreur(), bob.avis())
        self.verifier_mots(bob, "créer un groupe")
        alice.aller("/groupes")
        envoyer(alice, "/action/rjGrp", {"retour": "/groupes", "nom": "club"})
        issue("demander à rejoindre un groupe", None, False)
        self.attendre_notice(bob, "Demandes pour rejoindre votre groupe")
        self.verifier_mots(bob, "la notice d'une demande")
        envoyer(bob, "/action/quitGrp", {"retour": "/groupes"})
        self.assertTrue(bob.avis_est_erreur())
        self.assertEqual(bob.avis(),
                         "Vous êtes le propriétaire de ce groupe : pour le quitter, supprimez-le.")
        self.verifier_mots(bob, "quitter son propre groupe")
        envoyer(bob, "/action/mdGrp", {"retour": "/groupes", "nom": "club", "nouveau": "cercle"})
        self.assertEqual(bob.avis(), "Le groupe « club » s'appelle désormais « cercle ».")
        self.assertFalse(bob.avis_est_erreur())

        # A denounced user, and the administrator, are told in words.
        alice.aller("/connectes")
        envoyer(alice, "/action/bannir", {"retour": "/connectes", "nom": "bob"})
        issue("dénoncer un utilisateur", "Vous avez signalé bob à l'administrateur.", False)
        self.attendre_notice(bob, "Un utilisateur vous a signalé")
        self.verifier_mots(bob, "la notice d'un utilisateur dénoncé")
        admin = Visiteur(self.navigateur())
        admin.connecter(harnais.ADMIN, harnais.MOT_DE_PASSE_ADMIN)
        envoyer(admin, "/action/bannir", {"retour": "/connectes", "nom": "alice"})
        self.verifier_mots(admin, "l'administrateur dénonce")
        bob.aller("/connectes")
        envoyer(bob, "/action/bannir", {"retour": "/connectes", "nom": "alice"})
        self.attendre_notice(admin, "Un membre a été signalé")
        self.verifier_mots(admin, "la notice de l'administrateur")

        # Refusals of reading pages and of the trash, moves, rights.
        for adresse in ("/wiki/root/absent", "/revision/root/cours?n=99", "/diff/root/cours?a=1&b=9",
                        "/droits/root/cours", "/corbeille/root/cours", "/chercher?chemin=root/x&mots=a"):
            alice.aller(adresse)
            issue(adresse, None, True)

    def test_les_droits_en_mots_et_sur_un_telephone(self):
        v = inscrit(self, "alice", "cours",
                    [("emploi-du-temps", "Du texte.")])
        v.aller("/droits/root")

        entetes = [th.text for th in v.tous("#droits thead th")]
        for mot in ["Propriétaire", "Groupe", "Autres"]:
            self.assertEqual(entetes.count(mot), 1, entetes)
        for mot in ["lire", "écrire", "supprimer"]:
            self.assertEqual(entetes.count(mot), 3, entetes)
        self.assertFalse(set(entetes) & set(DRAPEAUX), entetes)
        self.assertNotIn("deu", v.texte("main"))
        # Each row names its element in a row header; each box is said in the same words.
        for rangee in v.tous("#droits tr.droit"):
            nom = rangee.find_element(By.CSS_SELECTOR, "th[scope=row]").text.lstrip("+ ")
            cases = rangee.find_elements(By.CSS_SELECTOR, "input[type=checkbox]")
            self.assertEqual(sorted(c.get_attribute("name") for c in cases), sorted(DRAPEAUX))
            for c in cases:
                drapeau = c.get_attribute("name")
                self.assertEqual(c.get_attribute("aria-label"),
                                 f"{QUI[drapeau[2]]} : {QUOI[drapeau[1]]} ({nom})")

        # At a phone's width the table scrolls inside its box, the page does not.
        v.n.set_window_size(390, 844)
        v.aller("/droits/root")
        mesures = v.n.execute_script("""
            var b = document.getElementById("droits-defilant");
            var d = document.documentElement;
            return [b.scrollWidth, b.clientWidth, d.scrollWidth, d.clientWidth];""")
        self.assertGreater(mesures[0], mesures[1], mesures)
        self.assertLessEqual(mesures[2], mesures[3], mesures)
        # The last box can be reached by scrolling the box.
        derniere = v.tous("#droits tr.droit")[-1].find_elements(
            By.CSS_SELECTOR, "input[type=checkbox]")[-1]
        v.n.execute_script("arguments[0].scrollIntoView({inline: 'end'});", derniere)
        avant = derniere.is_selected()
        derniere.click()
        self.assertNotEqual(derniere.is_selected(), avant)
        # The messages panel, below the page there, is one link away in the header.
        lien = v.un("header#entete a#lien-direct")
        self.assertTrue(lien.is_displayed())
        self.assertEqual(lien.get_attribute("href").split("#")[-1], "direct")
        v.aller("/messages")
        self.assertTrue(v.un("header#entete a#lien-direct").is_displayed())
        if CAPTURES:
            os.makedirs(CAPTURES, exist_ok=True)
            v.aller("/droits/root")
            v.n.save_screenshot(os.path.join(CAPTURES, "telephone.png"))
        # On a wide screen the panel is beside the page: no link needed.
        v.n.set_window_size(1200, 800)
        v.aller("/droits/root")
        self.assertFalse(v.un("a#lien-direct").is_displayed())


class Invite(harnais.TestWeb):
    def demarrer_avec_invite(self, options=None):
        fichier = os.path.join(self.repertoire, "invite.mdp")
        with open(fichier, "w") as f:
            f.write("mdp-lecteur\n")
        self.serveurs.web.arreter()
        self.serveurs.demarrer_web(
            self.repertoire,
            options or ("--invite", "lecteur", "--invite-mot-de-passe", fichier))

    def test_un_visiteur_lit_par_le_compte_invite_et_ne_change_rien(self):
        inscrit(self, "lecteur")
        alice = inscrit(self, "alice", "cours")
        alice.aller("/wiki/root/cours")
        alice.creer_article("notes", "Le texte que **tous** lisent.")
        alice.creer_article("secret", "Pour alice seule.")
        # The secret for its owner alone (the guest is in her group, all users are).
        droits_test.Droits.regler(self, alice, "root/cours", "secret", "111000000")
        self.assertFalse(alice.avis_est_erreur(), alice.avis())

        self.demarrer_avec_invite()
        # The password is nowhere in what wikiweb printed.
        self.assertNotIn("mdp-lecteur", self.serveurs.web.sortie())
        v = Visiteur(self.navigateur())
        v.aller("/")
        self.assertEqual(v.adresse(), "/wiki/root")
        self.assertEqual([a.text for a in v.tous("#elements a.lien-element")], ["cours"])
        v.aller("/wiki/root/cours/notes")
        self.assertEqual(v.texte("#article-corps strong"), "tous")
        # No form but the sign-in link: no edit, follow, denounce, no messages panel.
        self.assertEqual(v.tous("form[method=post]"), [])
        for selecteur in ("#lien-edition", "#form-suivre", "#form-denoncer-article", "#direct",
                          "#utilisateur", "#lien-direct"):
            self.assertFalse(v.existe(selecteur), selecteur)
        self.assertTrue(v.un("#lien-connexion").is_displayed())
        for adresse in ("/wiki/root/cours", "/historique/root/cours/notes",
                        "/revision/root/cours/notes?n=1", "/chercher?chemin=root&mots=lisent",
                        "/recherche?chemin=root&nom=notes&sous=1", "/modifications"):
            v.aller(adresse)
            self.assertFalse(v.existe("section#erreur"), adresse)
            self.assertEqual(v.tous("form[method=post]"), [], adresse)
        self.assertIn("root/cours/notes", v.texte("main"))
        # An article the guest may not read is refused to him.
        v.aller("/wiki/root/cours/secret")
        self.assertEqual(v.texte("#raison"), "Vous n'avez pas le droit de lire cet article.")
        self.assertNotIn("Pour alice seule.", v.n.page_source)
        # What is not a reading leads to the sign-in, and every change is refused.
        for adresse in ("/messages", "/groupes", "/droits/root/cours", "/suivis"):
            v.aller(adresse)
            self.assertEqual(v.adresse(), "/connexion", adresse)
        self.assertEqual(statut_post(v, "/edition/root/cours/notes", {"ouvrir": "1"}), 403)
        self.assertEqual(statut_post(v, "/action/mkCat", {"retour": "/", "chemin": "root",
                                                          "nom": "vandale"}), 403)
        envoyer(v, "/action/mkCat", {"retour": "/", "chemin": "root", "nom": "vandale"})
        self.assertTrue(v.existe("section#erreur"))
        # (wikiweb started again: her session is gone.)
        alice.connecter("alice", "mdp-alice")
        alice.aller("/wiki/root")
        self.assertEqual([a.text for a in alice.tous("#elements a.lien-element")], ["cours"])
        # The article was not locked by the refused edit: its author edits it at once.
        alice.editer("root/cours/notes")
        self.assertTrue(alice.existe("#texte-edition"))
        alice.soumettre(alice.un("#edition-annuler"))

        # Signing in from the page read works as before, back on that page with its forms.
        v.aller("/wiki/root/cours/notes")
        v.soumettre(v.un("#lien-connexion"))
        v.remplir("#connexion-nom", "alice")
        v.remplir("#connexion-mdp", "mdp-alice")
        v.soumettre(v.un("#connexion-envoyer"))
        self.assertEqual(v.adresse(), "/wiki/root/cours/notes")
        self.assertTrue(v.existe("#lien-edition"))
        self.assertTrue(v.existe("#direct"))

    def test_un_compte_invite_refuse_ne_laisse_rien_lire(self):
        self.demarrer_avec_invite()
        v = Visiteur(self.navigateur())
        v.aller("/wiki/root")
        self.assertEqual(v.texte("#raison"),
                         "La lecture sans compte est indisponible : le serveur du wiki refuse le "
                         "compte invité.")
        self.assertFalse(v.existe("#elements"))
        # The sign-in page still serves.
        v.aller("/connexion")
        self.assertTrue(v.existe("#form-connexion"))


if __name__ == "__main__":
    harnais.lancer()
