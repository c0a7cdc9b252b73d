"""The trash, a move and a password change in a browser: an article removed, found in its
category's trash and restored with its text; a category removed with a photo attached and
restored with it; an article moved into another category; the password changed, then a
sign-in with the new one."""
import os

from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select

import harnais
from fichiers_test import png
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

    def test_une_categorie_retablie_revient_avec_ses_fichiers(self):
        v = Visiteur(self.navigateur())
        v.inscrire("alice", "motdepasse")
        v.creer_categorie("album")
        v.aller("/wiki/root/album")
        chemin = os.path.join(self.repertoire, "photo.png")
        with open(chemin, "wb") as f:
            f.write(png(24, 16))
        v.un("#joindre-fichier").send_keys(chemin)
        v.soumettre_formulaire("#form-joindre")
        self.assertEqual(v.avis(), "Le fichier « photo.png » est joint.")

        v.aller("/wiki/root")
        element = v.element("album")
        element.find_element(By.TAG_NAME, "summary").click()
        v.soumettre(element.find_element(By.CSS_SELECTOR, "form.form-supprimer button"))
        self.assertFalse(v.avis_est_erreur(), v.avis())
        v.soumettre(v.un("#lien-corbeille"))
        lignes = v.tous("#corbeille tr.supprime")
        self.assertEqual(len(lignes), 1)
        self.assertEqual(lignes[0].find_element(By.CSS_SELECTOR, ".chemin").text, "root/album")
        v.soumettre_formulaire("#corbeille tr.supprime form.form-retablir")
        self.assertEqual(v.avis(), "« album » a été rétabli.")

        v.aller("/wiki/root/album")
        fichier = v.un("#liste-fichiers li.fichier")
        self.assertIn("photo.png", fichier.text)
        self.assertIn("alice", fichier.text)
        vignette = fichier.find_element(By.CSS_SELECTOR, "img.vignette")
        v.attendre(lambda n: v.n.execute_script(
            "return arguments[0].complete && arguments[0].naturalWidth > 0;", vignette),
            message="vignette du fichier rétabli non chargée")
        self.capturer(v, "categorie-retablie")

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
