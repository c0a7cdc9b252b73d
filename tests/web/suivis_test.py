"""Following an article: the "Suivre" button, a notice arriving live (with its links to the
article and to the difference) while another user edits it, the "Mes suivis" page and
"Ne plus suivre"."""
from selenium.webdriver.common.by import By

import harnais
from visiteur import Visiteur


class Suivis(harnais.TestWeb):
    def alice_et_bob(self):
        """Two users, and alice's article root/cours/notes."""
        alice = Visiteur(self.navigateur())
        bob = Visiteur(self.navigateur())
        alice.inscrire("alice", "mdp-alice")
        bob.inscrire("bob", "mdp-bob")
        alice.aller("/wiki/root")
        alice.creer_categorie("cours")
        alice.aller("/wiki/root/cours")
        alice.creer_article("notes", "Premier jet.\n")
        self.assertFalse(alice.avis_est_erreur(), alice.avis())
        return alice, bob

    def test_un_avis_arrive_en_direct_quand_un_autre_modifie_l_article_suivi(self):
        alice, bob = self.alice_et_bob()

        bob.aller("/wiki/root/cours/notes")
        self.assertEqual(bob.texte("#bouton-suivre"), "Suivre")
        bob.soumettre_formulaire("#form-suivre")
        self.assertEqual(bob.avis(), "Vous suivez maintenant « notes ».")
        self.assertEqual(bob.adresse(), "/wiki/root/cours/notes")
        self.assertEqual(bob.texte("#bouton-suivre"), "Ne plus suivre")
        bob.poser_marque()

        alice.editer("root/cours/notes")
        alice.poser("#texte-edition", "Texte revu par alice.\n")
        alice.soumettre(alice.un("#edition-enregistrer"))
        self.assertEqual(alice.texte("#article-corps"), "Texte revu par alice.")

        avis = "Suivi : alice a modifié root/cours/notes."
        bob.attendre(lambda n: any(avis in t for t in bob.messages_directs()),
                     message=f"{avis!r} n'est pas arrivé : {bob.messages_directs()}")
        self.assertTrue(bob.marque_presente(), "la page a été rechargée")
        li = [li for li in bob.tous("#messages-direct li.notice") if avis in li.text][0]
        voir = li.find_element("css selector", "a.lien-suivi")
        self.assertTrue(voir.get_attribute("href").endswith("/wiki/root/cours/notes"))
        difference = li.find_element("css selector", "a.lien-difference")
        difference.click()
        bob.attendre(lambda n: bob.adresse().startswith("/diff/root/cours/notes"))
        self.assertIn("Texte revu par alice.", bob.texte("#diff"))
        # Alice, the author, is not told of her own change.
        self.assertFalse(any("Suivi :" in t for t in alice.messages_directs()))

        bob.aller("/suivis")
        self.assertEqual([li.find_element("css selector", "a").text
                          for li in bob.tous("#suivis li.suivi")], ["root/cours/notes"])
        bob.soumettre_formulaire("#suivis .form-ne-plus-suivre")
        self.assertEqual(bob.avis(), "Vous ne suivez plus « notes ».")
        self.assertEqual(bob.texte("#aucun-suivi"), "Vous ne suivez rien.")
        # A category has its button too.
        bob.aller("/wiki/root/cours")
        self.assertEqual(bob.texte("#bouton-suivre"), "Suivre")

    def test_le_bouton_suit_l_article_dont_la_categorie_est_renommee(self):
        # The follow moves with the article; the button of its new page says so at once,
        # though nothing was sent from this browser since it last drew one.
        alice, bob = self.alice_et_bob()
        bob.aller("/wiki/root/cours/notes")
        bob.soumettre_formulaire("#form-suivre")
        self.assertEqual(bob.texte("#bouton-suivre"), "Ne plus suivre")

        alice.aller("/wiki/root")
        li = alice.element("cours")
        li.find_element(By.TAG_NAME, "summary").click()
        champ = li.find_element(By.CSS_SELECTOR, "form.form-renommer [name=nouveau]")
        champ.clear()
        champ.send_keys("lecons")
        alice.soumettre(li.find_element(By.CSS_SELECTOR, "form.form-renommer button"))
        self.assertFalse(alice.avis_est_erreur(), alice.avis())

        bob.attendre(lambda n: any("Suivi :" in t for t in bob.messages_directs()),
                     message=f"pas d'avis du renommage : {bob.messages_directs()}")
        bob.aller("/wiki/root/lecons/notes")
        self.assertEqual(bob.texte("#bouton-suivre"), "Ne plus suivre")

if __name__ == "__main__":
    harnais.lancer()
