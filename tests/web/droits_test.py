"""Rights set in the browser take effect: a category and an article whose read right is
taken from the others are refused to them, and given back they open again. (The server
checks the rights of the node read: an article has its own.)"""
from selenium.webdriver.common.by import By

import harnais
from visiteur import Visiteur

DRAPEAUX = ["deu", "dlu", "dsu", "deg", "dlg", "dsg", "deo", "dlo", "dso"]


class Droits(harnais.TestWeb):
    def regler(self, v, categorie, nom, drapeaux):
        """On the rights page of `categorie`: the nine boxes of `nom` set as `drapeaux`
        says, then applied."""
        v.aller("/droits/" + categorie)
        ligne = [f for f in v.tous("form.form-droits")
                 if f.find_element(By.CSS_SELECTOR, "[name=nom]").get_attribute("value") == nom][0]
        # The boxes stand in the table's cells, tied to the form by their `form` attribute.
        ident = ligne.get_attribute("id")
        for drapeau, valeur in zip(DRAPEAUX, drapeaux):
            case = v.un(f"input[type=checkbox][form='{ident}'][name={drapeau}]")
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
        self.regler(alice, "root", "prive", "111000000")
        self.assertEqual(alice.avis(), "La catégorie a été modifiée.")
        self.regler(alice, "root/prive", "journal", "110000000")
        self.assertEqual(alice.avis(), "L'article a été modifié.")
        (rangee,) = [tr for tr in alice.tous("#droits tr.droit") if "journal" in tr.text]
        coches = [c.is_selected() for c in rangee.find_elements(By.CSS_SELECTOR, "input[type=checkbox]")]
        self.assertEqual(coches, [True, True] + [False] * 7)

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

        # The rights given back, they open again.
        self.regler(alice, "root", "prive", "111111111")
        self.regler(alice, "root/prive", "journal", "110000010")
        bob.aller("/wiki/root/prive")
        self.assertEqual([a.text for a in bob.tous("#elements a.lien-element")], ["journal"])
        bob.aller("/wiki/root/prive/journal")
        self.assertEqual(bob.texte("#article-corps"), "Rien que pour moi.")


if __name__ == "__main__":
    harnais.lancer()
