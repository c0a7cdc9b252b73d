"""The trash, a move and a password change in a browser: an article removed, found in its
category's trash and restored with its text; an article moved into another category; the
password changed, then a sign-in with the new one."""
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select

import harnais
from visiteur import Visiteur


class Corbeille(harnais.TestWeb):
    def test_supprimer_retrouver_dans_la_corbeille_puis_retablir(self):
        v = Visiteur(self.navigateur())
        v.inscrire("alice", "motdepasse")
        v.creer_categorie("cours")
        v.aller("/wiki/root/cours")
        v.creer_article("notes", "Le texte gardé.\n")
        self.assertFalse(v.avis_est_erreur(), v.avis())
        v.aller("/wiki/root/cours")
        element = v.element("notes")
        element.find_element(By.TAG_NAME, "summary").click()
        formulaire = element.find_element(By.CSS_SELECTOR, "form.form-supprimer")
        self.assertIn("corbeille", formulaire.text)
        v.soumettre(formulaire.find_element(By.CSS_SELECTOR, "button"))
        self.assertFalse(v.avis_est_erreur(), v.avis())
        self.assertTrue(v.existe("#vide"))

        v.soumettre(v.un("#lien-corbeille"))
        self.assertEqual(v.adresse(), "/corbeille/root/cours")
        lignes = v.tous("#corbeille tr.supprime")
        self.assertEqual(len(lignes), 1)
        self.assertEqual(lignes[0].find_element(By.CSS_SELECTOR, ".chemin").text,
                         "root/cours/notes")
        self.assertIn("alice", lignes[0].text)
        v.soumettre_formulaire("#corbeille tr.supprime form.form-retablir")
        self.assertEqual(v.avis(), "« notes » a été rétabli.")
        self.assertTrue(v.existe("#corbeille-vide"))
        v.aller("/wiki/root/cours/notes")
        self.assertIn("Le texte gardé.", v.texte("#article-corps"))

        # Moved into another category, chosen among those offered.
        v.aller("/wiki/root")
        v.creer_categorie("archives")
        v.aller("/wiki/root/cours/notes")
        v.soumettre(v.un("#lien-deplacer"))
        Select(v.un("#deplacer-destination")).select_by_value("root/archives")
        v.soumettre_formulaire("#form-deplacer")
        self.assertEqual(v.avis(), "« notes » a été déplacé dans « root/archives ».")
        v.aller("/wiki/root/archives/notes")
        self.assertIn("Le texte gardé.", v.texte("#article-corps"))

    def test_changer_de_mot_de_passe_puis_se_connecter_avec_le_nouveau(self):
        v = Visiteur(self.navigateur())
        v.inscrire("bob", "ancien-secret")
        v.soumettre(v.un("#lien-mot-de-passe"))
        v.remplir_formulaire("#form-mot-de-passe", {
            "ancien": "faux", "nouveau": "nouveau-secret", "confirmation": "nouveau-secret"})
        self.assertTrue(v.avis_est_erreur())
        self.assertEqual(v.avis(), "Ancien mot de passe incorrect.")
        v.remplir_formulaire("#form-mot-de-passe", {
            "ancien": "ancien-secret", "nouveau": "nouveau-secret",
            "confirmation": "nouveau-secret"})
        self.assertFalse(v.avis_est_erreur(), v.avis())
        self.assertEqual(v.avis(), "Mot de passe changé.")
        v.deconnecter()
        v.connecter("bob", "ancien-secret")
        self.assertTrue(v.avis_est_erreur())
        v.connecter("bob", "nouveau-secret")
        self.assertEqual(v.texte("#utilisateur"), "bob")


if __name__ == "__main__":
    harnais.lancer()
