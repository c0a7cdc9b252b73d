"""Rights set in the browser take effect: a category whose read right is taken from the
others is refused to them, and given back it opens again."""
from selenium.webdriver.common.by import By

import harnais
from visiteur import Visiteur

DRAPEAUX = ["deu", "dlu", "dsu", "deg", "dlg", "dsg", "deo", "dlo", "dso"]


class Droits(harnais.TestWeb):
    def regler(self, v, nom, drapeaux):
        """On the rights page of root: the nine boxes of `nom` set as `drapeaux` says."""
        v.aller("/droits/root")
        ligne = [f for f in v.tous("form.form-droits")
                 if f.find_element(By.CSS_SELECTOR, "[name=nom]").get_attribute("value") == nom][0]
        for drapeau, valeur in zip(DRAPEAUX, drapeaux):
            case = ligne.find_element(By.CSS_SELECTOR, f"input[type=checkbox][name={drapeau}]")
            if case.is_selected() != (valeur == "1"):
                case.click()
        v.soumettre(ligne.find_element(By.CSS_SELECTOR, "button, input[type=submit]"))

    def test_une_categorie_sans_droit_de_lecture_est_refusee_aux_autres(self):
        alice = Visiteur(self.navigateur())
        alice.inscrire("alice", "mdp-alice")
        alice.aller("/wiki/root")
        alice.creer_categorie("prive")
        alice.aller("/wiki/root/prive")
        alice.creer_article("journal", "Rien que pour moi.")
        bob = Visiteur(self.navigateur())
        bob.inscrire("bob", "mdp-bob")
        bob.aller("/wiki/root/prive/journal")
        self.assertEqual(bob.texte("#article-corps"), "Rien que pour moi.")

        # Neither the group nor the others may read or write any more.
        self.regler(alice, "prive", "111000000")
        self.assertEqual(alice.avis(), "Catégorie modifiée.")
        rangee = [tr.text for tr in alice.tous("#droits tr.droit") if "prive" in tr.text]
        self.assertEqual(len(rangee), 1)

        bob.aller("/wiki/root/prive")
        self.assertFalse(bob.existe("#elements"))
        self.assertIn("Vous n'avez pas le droit d'entrer dans cette catégorie.", bob.n.page_source)
        bob.aller("/wiki/root/prive/journal")
        self.assertFalse(bob.existe("#article-corps"))
        self.assertNotIn("Rien que pour moi.", bob.n.page_source)
        bob.aller("/brut/root/prive/journal")
        self.assertNotIn("Rien que pour moi.", bob.n.page_source)
        # Its owner still reads it.
        alice.aller("/wiki/root/prive/journal")
        self.assertEqual(alice.texte("#article-corps"), "Rien que pour moi.")

        # The right given back, it opens again.
        self.regler(alice, "prive", "111111111")
        bob.aller("/wiki/root/prive")
        self.assertEqual([a.text for a in bob.tous("#elements a.lien-element")], ["journal"])


if __name__ == "__main__":
    harnais.lancer()
