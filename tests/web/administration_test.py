"""The administrator judges in his browser: an article denounced by a user is listed on
his page, where he lifts the denunciation or removes the article."""
from selenium.webdriver.common.by import By

import harnais
from visiteur import Visiteur


class Administration(harnais.TestWeb):
    def denoncer(self, v, nom):
        v.aller(f"/wiki/root/{nom}")
        v.soumettre_formulaire("#form-denoncer-article")
        self.assertEqual(v.avis(), f"Vous avez signalé l'article « {nom} » à l'administrateur.")

    def article_denonce(self, admin, chemin):
        admin.aller("/admin")
        return [li for li in admin.tous("#articles-denonces li") if chemin in li.text]

    def test_l_administrateur_juge_un_article_denonce(self):
        bob = Visiteur(self.navigateur())
        bob.inscrire("bob", "mdp-bob")
        bob.aller("/wiki/root")
        bob.creer_article("tract", "Un texte douteux.")
        bob.creer_article("affiche", "Un autre texte douteux.")
        carol = Visiteur(self.navigateur())
        carol.inscrire("carol", "mdp-carol")
        self.denoncer(carol, "tract")
        self.denoncer(carol, "affiche")
        carol.aller("/wiki/root")
        self.assertIn("denonce", carol.element("tract").get_attribute("class").split())

        # Not the administrator: no judging.
        carol.aller("/admin")
        self.assertFalse(carol.existe("#articles-denonces li"))

        admin = Visiteur(self.navigateur())
        admin.connecter(harnais.ADMIN, harnais.MOT_DE_PASSE_ADMIN)
        self.assertEqual(admin.texte("#utilisateur"), harnais.ADMIN)
        # Judged harmless: the denunciation is lifted, the article stays.
        (li,) = self.article_denonce(admin, "root/tract")
        admin.soumettre(li.find_element(By.CSS_SELECTOR, "form.form-debanTextes button"))
        self.assertEqual(admin.avis(), "« tract » n'est plus signalé.")
        self.assertEqual(self.article_denonce(admin, "root/tract"), [])
        carol.aller("/wiki/root")
        self.assertNotIn("denonce", carol.element("tract").get_attribute("class").split())
        carol.aller("/wiki/root/tract")
        self.assertEqual(carol.texte("#article-corps"), "Un texte douteux.")

        # Judged harmful: removed, and gone from the list and the tree.
        (li,) = self.article_denonce(admin, "root/affiche")
        admin.soumettre(li.find_element(By.CSS_SELECTOR, "form.form-supprimer button"))
        self.assertFalse(admin.avis_est_erreur(), admin.avis())
        self.assertEqual(self.article_denonce(admin, "root/affiche"), [])
        self.assertFalse(admin.existe("#articles-denonces li"))
        carol.aller("/wiki/root")
        self.assertEqual([a.text for a in carol.tous("#elements a.lien-element")], ["tract"])


if __name__ == "__main__":
    harnais.lancer()
