"""Two people on one article: while one edits it, the other is told it is locked; saving,
cancelling or simply leaving the edit page frees it."""
import time

import harnais
from visiteur import Visiteur

TEXTE = "Premier jet.\n"


class Edition(harnais.TestWeb):
    def deux_utilisateurs(self):
        alice = Visiteur(self.navigateur())
        bob = Visiteur(self.navigateur())
        alice.inscrire("alice", "mdp-alice")
        bob.inscrire("bob", "mdp-bob")
        alice.aller("/wiki/root")
        alice.creer_categorie("cours")
        alice.aller("/wiki/root/cours")
        alice.creer_article("notes", TEXTE)
        self.assertFalse(alice.avis_est_erreur(), alice.avis())
        return alice, bob

    def bob_peut_editer(self, bob, delai=10):
        """Bob opens the edit page until he gets the text area (the lock freed)."""
        fin = time.monotonic() + delai
        while True:
            bob.editer("root/cours/notes")
            if bob.existe("#texte-edition"):
                return True
            if time.monotonic() > fin:
                return False
            time.sleep(0.3)

    def test_le_second_editeur_apprend_que_l_article_est_en_cours_de_modification(self):
        alice, bob = self.deux_utilisateurs()
        alice.editer("root/cours/notes")
        self.assertEqual(alice.un("#texte-edition").get_attribute("value"), TEXTE)

        bob.editer("root/cours/notes")
        self.assertFalse(bob.existe("#texte-edition"))
        self.assertEqual(bob.texte("#verrou"), "« notes » est en cours de modification par "
                         "quelqu'un d'autre, réessayez dans un moment.")
        # The category shows the lock too, and the article still reads.
        bob.aller("/wiki/root/cours")
        self.assertIn("verrouille", bob.element("notes").get_attribute("class").split())

        # Alice's session keeps working beside her edit exchange.
        alice.n.switch_to.new_window("tab")
        alice.aller("/wiki/root/cours")
        self.assertEqual(alice.texte("#utilisateur"), "alice")
        alice.n.close()
        alice.n.switch_to.window(alice.n.window_handles[0])

        alice.poser("#texte-edition", "Texte revu par alice.\n")
        alice.soumettre(alice.un("#edition-enregistrer"))
        self.assertEqual(alice.adresse(), "/wiki/root/cours/notes")
        self.assertEqual(alice.texte("#article-corps"), "Texte revu par alice.")

        # Freed: bob edits it in turn and reads alice's text there.
        self.assertTrue(self.bob_peut_editer(bob))
        self.assertEqual(bob.un("#texte-edition").get_attribute("value"), "Texte revu par alice.\n")
        bob.aller("/wiki/root/cours")
        bob.aller("/wiki/root/cours/notes")
        self.assertEqual(bob.texte("#article-corps"), "Texte revu par alice.")

    def test_annuler_ou_quitter_la_page_d_edition_libere_l_article(self):
        alice, bob = self.deux_utilisateurs()
        # Cancel: the exchange ends, the text is unchanged.
        alice.editer("root/cours/notes")
        alice.poser("#texte-edition", "jamais enregistré")
        bob.editer("root/cours/notes")
        self.assertTrue(bob.existe("#verrou"))
        alice.soumettre(alice.un("#edition-annuler"))
        self.assertTrue(self.bob_peut_editer(bob))
        bob.soumettre(bob.un("#edition-annuler"))
        bob.aller("/wiki/root/cours/notes")
        self.assertEqual(bob.texte("#article-corps"), TEXTE.strip())

        # Leaving the page any other way (another address) frees it as well, once the
        # gateway has seen the page's stream end for good (a reload keeps the edit).
        alice.editer("root/cours/notes")
        self.assertTrue(alice.existe("#texte-edition"))
        bob.editer("root/cours/notes")
        self.assertTrue(bob.existe("#verrou"))
        alice.aller("/wiki/root")
        self.assertTrue(self.bob_peut_editer(bob, delai=30), "l'article est resté verrouillé")


if __name__ == "__main__":
    harnais.lancer()
