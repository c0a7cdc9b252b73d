"""An article's history in a browser: two edits, the list of revisions, the coloured
differences, a revision restored, the recent changes, then a search in the texts whose
result leads back to the article."""
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select

import droits_test
import harnais
from visiteur import Visiteur

PREMIER = "Première ligne <b>grasse</b>.\nDeuxième ligne.\n"
SECOND = "Première ligne <b>grasse</b>.\nLigne changée.\n"
TROISIEME = "Première ligne <b>grasse</b>.\nLigne changée.\nTroisième ligne.\n"


class Historique(harnais.TestWeb):
    def modifier(self, v, texte):
        self.modifier_article(v, "root/cours/notes", texte)

    def modifier_article(self, v, chemin, texte):
        v.editer(chemin)
        v.poser("#texte-edition", texte)
        v.soumettre(v.un("#edition-enregistrer"))
        self.assertFalse(v.avis_est_erreur(), v.avis())

    def test_historique_difference_restauration_modifications_et_recherche(self):
        v = Visiteur(self.navigateur())
        v.inscrire("alice", "motdepasse")
        v.creer_categorie("cours")
        v.aller("/wiki/root/cours")
        v.creer_article("notes", PREMIER)
        self.assertFalse(v.avis_est_erreur(), v.avis())
        self.modifier(v, SECOND)
        self.modifier(v, TROISIEME)

        # The history, reached from the article: newest first, the current one marked.
        v.aller("/wiki/root/cours/notes")
        v.soumettre(v.un("#lien-historique"))
        self.assertEqual(v.adresse(), "/historique/root/cours/notes")
        revisions = v.tous("#revisions li.revision")
        self.assertEqual([r.find_element(By.CSS_SELECTOR, "a.lien-revision").text
                          for r in revisions], ["Révision 3", "Révision 2", "Révision 1"])
        self.assertTrue(revisions[0].find_elements(By.CSS_SELECTOR, ".actuelle"))
        self.assertFalse(revisions[0].find_elements(By.CSS_SELECTOR, "form.form-restaurer"))
        self.assertIn("alice", revisions[2].text)
        self.capturer(v, "historique")

        # The differences of revisions 1 and 3, line by line in their classes.
        Select(v.un("#diff-a")).select_by_value("1")
        Select(v.un("#diff-b")).select_by_value("3")
        v.soumettre_formulaire("#form-diff")
        self.assertEqual(v.adresse(), "/diff/root/cours/notes")
        self.assertEqual([e.text for e in v.tous("#diff .diff-retrait")], ["-Deuxième ligne."])
        self.assertEqual([e.text for e in v.tous("#diff .diff-ajout")],
                         ["+Ligne changée.", "+Troisième ligne."])
        self.assertTrue(v.un("#diff .diff-entete").text.startswith("@@ -1,"))
        contexte = v.un("#diff .diff-contexte")
        self.assertIn("<b>grasse</b>", contexte.text)
        self.assertFalse(contexte.find_elements(By.TAG_NAME, "b"))
        # The colours come from the style sheet, not from the page.
        fond_ajout = v.un("#diff .diff-ajout").value_of_css_property("background-color")
        fond_retrait = v.un("#diff .diff-retrait").value_of_css_property("background-color")
        self.assertNotEqual(fond_ajout, fond_retrait)
        self.assertFalse(v.tous("[style]"))
        self.capturer(v, "diff")
        v.aller("/diff/root/cours/notes?a=2&b=2")
        self.assertEqual(v.texte("#aucune-difference"), "Les deux versions sont identiques.")
        v.aller("/diff/root/cours/notes?a=1&b=9")
        self.assertEqual(v.texte("#diff-refus"), "Cette révision n'existe pas.")

        # Revision 1 read, then restored: a fourth revision, the text of the first.
        v.aller("/historique/root/cours/notes")
        v.soumettre(v.tous("a.lien-revision")[2])
        self.assertIn("Deuxième ligne.", v.texte("#revision-corps"))
        self.capturer(v, "revision")
        v.aller("/historique/root/cours/notes")
        v.soumettre_formulaire("#revisions li.revision:last-child form.form-restaurer")
        self.assertEqual(v.adresse(), "/historique/root/cours/notes")
        self.assertEqual(v.avis(), "« notes » a été restauré à la révision 1.")
        self.assertFalse(v.avis_est_erreur())
        self.assertEqual(len(v.tous("#revisions li.revision")), 4)
        v.aller("/wiki/root/cours/notes")
        self.assertIn("Deuxième ligne.", v.texte("#article-corps"))
        self.assertNotIn("Troisième", v.texte("#article-corps"))

        # The recent changes, linked from every page.
        v.soumettre(v.un("#menu #lien-modifications"))
        self.assertEqual(v.adresse(), "/modifications")
        lignes = [l.text for l in v.tous("#modifications tr.modification")]
        self.assertIn("restauration de la révision 1", lignes[0])
        self.assertIn("root/cours/notes", lignes[0])
        self.assertTrue(any("création" in l for l in lignes), lignes)
        self.capturer(v, "modifications")

        # The search box of the header, from the category: accents and case ignored, the
        # word marked, the text's own markup shown as text.
        v.aller("/wiki/root/cours")
        self.assertEqual(v.un("#form-chercher [name=chemin]").get_attribute("value"), "root/cours")
        v.remplir("#chercher-mots", "GRASSE")
        v.soumettre_formulaire("#form-chercher")
        self.assertEqual(v.adresse(), "/chercher")
        resultats = v.tous("#resultats-textes li.resultat")
        self.assertEqual(len(resultats), 1)
        extrait = resultats[0].find_element(By.CSS_SELECTOR, ".extrait")
        self.assertEqual([m.text for m in extrait.find_elements(By.TAG_NAME, "mark")], ["grasse"])
        self.assertIn("<b>", extrait.text)
        self.assertFalse(extrait.find_elements(By.TAG_NAME, "b"))
        self.capturer(v, "recherche")
        lien = resultats[0].find_element(By.CSS_SELECTOR, "a.lien-resultat")
        self.assertEqual(lien.text, "root/cours/notes")
        v.soumettre(lien)
        self.assertEqual(v.adresse(), "/wiki/root/cours/notes")

        # From the article's page the box searches its category; no match gives the
        # server's sentence.
        v.remplir("#chercher-mots", "deuxieme")
        v.soumettre_formulaire("#form-chercher")
        self.assertEqual(v.texte("a.lien-resultat"), "root/cours/notes")
        v.remplir("#chercher-mots", "introuvable")
        v.soumettre_formulaire("#form-chercher")
        self.assertTrue(v.texte("#aucun-resultat").startswith("Aucun article ne contient"))

    def test_sans_droit_de_lecture_ni_historique_ni_revision_ni_resultat(self):
        alice = Visiteur(self.navigateur())
        alice.inscrire("alice", "mdp-alice")
        alice.aller("/wiki/root")
        alice.creer_article("journal", "Un secret bien gardé.\n")
        self.modifier_article(alice, "root/journal", "Un secret mieux gardé.\n")
        droits_test.Droits.regler(self, alice, "root", "journal", "110000000")
        self.assertEqual(alice.avis(), "L'article a été modifié.")

        bob = Visiteur(self.navigateur())
        bob.inscrire("bob", "mdp-bob")
        for adresse in ("/historique/root/journal", "/revision/root/journal?n=1",
                        "/diff/root/journal?a=1&b=2"):
            bob.aller(adresse)
            self.assertIn("Vous n'avez pas le droit de lire cet article.", bob.n.page_source,
                          adresse)
            self.assertNotIn("secret", bob.n.page_source, adresse)
            self.assertFalse(bob.existe("#revisions li, #diff, #revision-corps"), adresse)
        bob.aller("/modifications")
        self.assertNotIn("journal", bob.texte("#contenu"))
        bob.remplir("#chercher-mots", "secret")
        bob.soumettre_formulaire("#form-chercher")
        self.assertFalse(bob.existe("#resultats-textes li"))
        self.assertTrue(bob.texte("#aucun-resultat").startswith("Aucun article ne contient"))
        # Its owner still sees all of it.
        alice.aller("/historique/root/journal")
        self.assertEqual(len(alice.tous("#revisions li.revision")), 2)


if __name__ == "__main__":
    harnais.lancer()
