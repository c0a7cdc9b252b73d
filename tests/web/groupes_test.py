"""Groups as pages: a user creates a group, another asks to join it with the group's
button, the owner accepts him from the list of requests and the member is listed, then
expelled; a member leaves. The administrator's page lists a denounced user, whom he clears,
then bans. With WIKI_CAPTURES set, the groups page is also saved as the README's
docs/images/groupes.png."""
import os

from selenium.webdriver.common.by import By

import harnais
from visiteur import Visiteur

CAPTURES = os.environ.get("WIKI_CAPTURES")
IMAGE_README = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                                            "..", "docs", "images", "groupes.png"))


def noms(v, selecteur):
    return [e.text for e in v.tous(selecteur)]


def poster(v, adresse, champs):
    """Posts a form that no page of his offers, with his session's token."""
    v.soumettre(v.n.execute_script("""
        var f = document.createElement("form");
        f.method = "post";
        f.action = arguments[0];
        var champs = Object.assign({jeton: arguments[2]}, arguments[1]);
        for (var nom in champs) {
          var i = document.createElement("input");
          i.type = "hidden";
          i.name = nom;
          i.value = champs[nom];
          f.appendChild(i);
        }
        document.body.appendChild(f);
        return f;""", adresse, champs, v.jeton()))


class Groupes(harnais.TestWeb):
    def groupe(self, v, nom):
        (li,) = [li for li in v.tous("#groupes li.groupe") if li.get_attribute("data-groupe") == nom]
        return li

    def test_rejoindre_accepter_exclure_quitter(self):
        alice = Visiteur(self.navigateur())
        alice.inscrire("alice", "mdp-alice")
        alice.aller("/groupes")
        # Everybody starts in the group of all users; no group below it yet.
        racine = alice.un("#groupe-racine")
        self.assertIn("mien", racine.get_attribute("class").split())
        self.assertEqual(racine.find_element(By.CSS_SELECTOR, "h2 .nom-groupe").text,
                         "utilisateurs")
        # Its members (everybody) are folded away, the owner first.
        membres = alice.un("#membres-racine")
        self.assertIsNone(membres.get_attribute("open"))
        self.assertEqual(membres.find_element(By.TAG_NAME, "summary").text, "Ses 2 membres")
        membres.find_element(By.TAG_NAME, "summary").click()
        self.assertEqual(noms(alice, "#mon-groupe ul.proprietaire .nom"), [harnais.ADMIN])
        self.assertIn("alice", noms(alice, "#mon-groupe ul.membres .nom"))
        self.assertEqual(alice.texte("#aucun-groupe"), "Aucun groupe n'a encore été créé.")
        self.assertFalse(alice.existe("#form-quitgrp"))

        alice.remplir_formulaire("#form-mkgrp", {"nom": "equipe"})
        self.assertEqual(alice.avis(), "Le groupe « equipe » a été créé.")
        self.assertEqual(alice.adresse(), "/groupes")
        equipe = self.groupe(alice, "equipe")
        self.assertIn("mien", equipe.get_attribute("class").split())
        self.assertEqual(equipe.find_element(By.CSS_SELECTOR, ".marque-mien").text, "Votre groupe")
        self.assertEqual(noms(alice, "#mon-groupe ul.proprietaire .nom"), ["alice"])
        self.assertEqual(alice.texte("#mon-groupe .aucun-membre"),
                         "Aucun autre membre pour l'instant.")
        # Her own group has no join button; an owner creates no second group.
        self.assertFalse(alice.existe(".form-rjgrp"))
        self.assertFalse(alice.existe("#form-mkgrp"))
        self.assertEqual(alice.texte("#groupe"), "equipe")

        # Another group beside it, whose owner is another user.
        dave = Visiteur(self.navigateur())
        dave.inscrire("dave", "mdp-dave")
        dave.aller("/groupes")
        dave.remplir_formulaire("#form-mkgrp", {"nom": "atelier"})
        self.assertEqual(noms(dave, "#groupes .nom-groupe"), ["equipe", "atelier"])

        bob = Visiteur(self.navigateur())
        bob.inscrire("bob", "mdp-bob")
        carol = Visiteur(self.navigateur())
        carol.inscrire("carol", "mdp-carol")
        for v in (bob, carol):
            v.aller("/groupes")
            bouton = self.groupe(v, "equipe").find_element(By.CSS_SELECTOR, "form.form-rjgrp button")
            self.assertEqual(bouton.text, "Demander à rejoindre")
            v.soumettre(bouton)
            self.assertEqual(v.avis(), "Votre demande pour rejoindre le groupe « equipe » attend "
                                       "l'accord de son propriétaire.")
            self.assertFalse(v.avis_est_erreur())

        # The owner sees both requests, oldest first, each with its button (the notices of
        # the requests marked read, so that the capture shows the page itself).
        alice.aller("/groupes")
        alice.soumettre_formulaire("#form-lus")
        demandes = alice.tous("#mon-groupe ul.demandes li.demande")
        self.assertEqual([d.find_element(By.CSS_SELECTOR, ".nom").text for d in demandes],
                         ["bob", "carol"])
        alice.soumettre(demandes[0].find_element(By.CSS_SELECTOR, "form.form-accepter button"))
        self.assertEqual(alice.avis(), "bob fait maintenant partie de votre groupe.")
        self.assertEqual(noms(alice, "#mon-groupe ul.membres li.membre .nom"), ["bob"])
        self.assertEqual(noms(alice, "#mon-groupe li.demande .nom"), ["carol"])
        self.capturer(alice, "groupes")
        if CAPTURES:
            alice.n.set_window_size(1100, 900)
            alice.n.save_screenshot(IMAGE_README)

        # The member sees his group, its owner and no owner's button, and may leave it.
        bob.aller("/groupes")
        self.assertIn("mien", self.groupe(bob, "equipe").get_attribute("class").split())
        self.assertEqual(noms(bob, "#mon-groupe ul.proprietaire .nom"), ["alice"])
        self.assertEqual(noms(bob, "#mon-groupe ul.membres .nom"), ["bob"])
        self.assertFalse(bob.existe("#mon-groupe .form-accepter, #mon-groupe .form-uquitgrp"))
        self.assertFalse(bob.existe("#form-rmgrp, #form-mdgrp"))
        self.assertEqual(bob.texte("#groupe"), "equipe")

        # Accepted too, carol is expelled by the owner's button, then bob leaves.
        alice.soumettre(alice.un("#mon-groupe li.demande form.form-accepter button"))
        self.assertEqual(noms(alice, "#mon-groupe ul.membres .nom"), ["bob", "carol"])
        (li,) = [li for li in alice.tous("#mon-groupe li.membre")
                 if li.find_element(By.CSS_SELECTOR, ".nom").text == "carol"]
        alice.soumettre(li.find_element(By.CSS_SELECTOR, "form.form-uquitgrp button"))
        self.assertEqual(alice.avis(), "carol ne fait plus partie de votre groupe.")
        self.assertEqual(noms(alice, "#mon-groupe ul.membres .nom"), ["bob"])
        bob.aller("/groupes")
        bob.soumettre_formulaire("#form-quitgrp")
        self.assertEqual(bob.avis(), "Vous avez quitté votre groupe.")
        self.assertIn("mien", bob.un("#groupe-racine").get_attribute("class").split())
        self.assertTrue(self.groupe(bob, "equipe").find_elements(By.CSS_SELECTOR, ".form-rjgrp"))
        alice.aller("/groupes")
        self.assertEqual(alice.texte("#mon-groupe .aucun-membre"),
                         "Aucun autre membre pour l'instant.")

        # Renamed, then removed, by the owner's forms.
        alice.remplir_formulaire("#form-mdgrp", {"nouveau": "projet"})
        self.assertEqual(alice.avis(), "Le groupe « equipe » s'appelle désormais « projet ».")
        self.assertFalse(alice.avis_est_erreur())
        self.assertEqual(noms(alice, "#groupes .nom-groupe"), ["projet", "atelier"])
        self.assertEqual(alice.texte("#groupe"), "projet")
        # Asked once more, since nothing brings a group back: "Annuler" leaves it.
        alice.soumettre_formulaire("#form-rmgrp")
        self.assertIn("ne peut pas être rétabli", alice.texte("#suppression-groupe"))
        alice.soumettre(alice.un("#lien-annuler"))
        self.assertEqual(noms(alice, "#groupes .nom-groupe"), ["projet", "atelier"])
        alice.soumettre_formulaire("#form-rmgrp")
        alice.soumettre_formulaire("#form-rmgrp-confirmer")
        self.assertEqual(alice.avis(), "Le groupe « projet » a été supprimé.")
        self.assertEqual(noms(alice, "#groupes .nom-groupe"), ["atelier"])
        # Back in the group of all users, she may ask to join the other one again.
        self.assertIn("mien", alice.un("#groupe-racine").get_attribute("class").split())
        self.assertTrue(self.groupe(alice, "atelier").find_elements(By.CSS_SELECTOR, ".form-rjgrp"))
        self.assertTrue(alice.existe("#form-mkgrp"))

    def test_l_administrateur_leve_un_signalement_puis_bannit(self):
        mallory = Visiteur(self.navigateur())
        mallory.inscrire("mallory", "mdp-mallory")
        bob = Visiteur(self.navigateur())
        bob.inscrire("bob", "mdp-bob")
        admin = Visiteur(self.navigateur())
        admin.connecter(harnais.ADMIN, harnais.MOT_DE_PASSE_ADMIN)
        admin.aller("/admin")
        self.assertEqual(admin.texte("#aucun-utilisateur-denonce"), "Aucun utilisateur n'est signalé.")
        self.assertEqual(admin.texte("#aucun-article-denonce"), "Aucun article n'est signalé.")

        def denoncer():
            bob.aller("/connectes")
            bob.remplir_formulaire("#form-bannir", {"nom": "mallory"})
            self.assertEqual(bob.avis(), "Vous avez signalé mallory à l'administrateur.")

        denoncer()
        # The ban is the administrator's alone: anyone else's is refused before it is sent.
        poster(bob, "/action/bannirUti", {"nom": "mallory", "retour": "/connectes"})
        self.assertEqual(bob.avis(), "Seul l'administrateur du serveur peut effectuer cette "
                                     "opération.")
        self.assertTrue(bob.avis_est_erreur())
        admin.aller("/admin")
        (li,) = admin.tous("#utilisateurs-denonces li.utilisateur-denonce")
        self.capturer(admin, "administration")
        self.assertEqual(li.find_element(By.CSS_SELECTOR, ".nom").text, "mallory")
        admin.soumettre(li.find_element(By.CSS_SELECTOR, "form.form-debanUti button"))
        self.assertEqual(admin.avis(), "« mallory » n'est plus signalé.")
        self.assertFalse(admin.existe("#utilisateurs-denonces"))
        self.assertTrue(admin.existe("#aucun-utilisateur-denonce"))
        self.assertFalse(admin.existe("#utilisateurs-bannis"))

        # Denounced again, and this time banned: listed among the banned users.
        denoncer()
        admin.aller("/admin")
        admin.soumettre(admin.un("#utilisateurs-denonces li.utilisateur-denonce "
                                 "form.form-accepter button"))
        self.assertEqual(admin.avis(), "Le compte « mallory » est banni.")
        self.assertFalse(admin.avis_est_erreur())
        self.assertEqual(noms(admin, "#utilisateurs-bannis li .nom"), ["mallory"])
        self.assertTrue(admin.existe("#aucun-utilisateur-denonce"))
        # The server refuses her everything now: the groups page says why.
        mallory.aller("/groupes")
        self.assertEqual(mallory.texte("#raison"), "Votre compte est banni.")


if __name__ == "__main__":
    harnais.lancer()
