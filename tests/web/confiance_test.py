"""What a person can trust in the browser: an article's images cannot make the
administrator's browser run commands or lock articles; an edit left open past the server's
deadline hands its text back and says it was not saved; a name the server refuses is shown
with the server's sentence, the form kept."""
import time
import urllib.parse

from selenium.webdriver.common.by import By

import harnais
from pages_test import connexions_au_wiki
from visiteur import Visiteur

# Tails that would run as commands of their own if a request were cut at 1024 bytes:
# crash (27), save (30), a group made (15).
QUEUES = ["27", "30", "15xxxxxxxg"]
NOM_INVALIDE = "Nom invalide : pas d'espace au début ni à la fin, ni de caractère invisible."


class Confiance(harnais.TestWeb):
    def test_une_image_piegee_vue_par_l_administrateur_ne_lance_rien(self):
        mallory = Visiteur(self.navigateur())
        mallory.inscrire("mallory", "mdp-mallory")
        mallory.aller("/wiki/root")
        mallory.creer_article("cible", "Le texte de la cible.")
        # Images at addresses of every length around the server's read, each ending in a
        # command; one at the edit page of the target, and some at commands by GET.
        images = []
        for queue in QUEUES:
            for longueur in range(1000, 1022):
                nom = "A" * (longueur - len(queue)) + queue
                images.append(f"![x](/wiki/root/{nom})")
                images.append(f"![x](/brut/root/{nom})")
        images += ["![y](/edition/root/cible)", "![y](/edition/root/cible?ouvrir=1)",
                   "![z](/action/reboot?confirmer=oui)", "![z](/action/crash?confirmer=oui)",
                   "![z](/admin/crash)", "![z](/deconnexion)"]
        mallory.creer_article("piege", "Regardez.\n\n" + "\n".join(images) + "\n")
        self.assertFalse(mallory.avis_est_erreur(), mallory.avis())

        admin = Visiteur(self.navigateur())
        admin.connecter(harnais.ADMIN, harnais.MOT_DE_PASSE_ADMIN)
        connexions = connexions_au_wiki()
        admin.aller("/wiki/root/piege")
        self.assertIn("Regardez.", admin.texte("#article-corps"))
        # The page is loaded once its images are: each was asked for.
        self.assertEqual(admin.n.execute_script("return document.readyState"), "complete")
        self.assertGreaterEqual(len(admin.tous("#article-corps img")), len(images))
        time.sleep(0.5)

        # Nothing ran: the server is up and did not save, no group was made, the target is
        # not locked, the administrator is still signed in.
        self.assertNotIn("L'enregistrement des données", self.serveurs.wiki.sortie())
        admin.aller("/wiki/root")
        self.assertEqual(admin.texte("#utilisateur"), harnais.ADMIN)
        self.assertNotIn("verrouille", admin.element("cible").get_attribute("class").split())
        admin.aller("/groupes")
        self.assertNotIn("g", [e.text for e in admin.tous(".nom-groupe")])
        self.assertNotIn("xxxxxxxg", admin.texte("main"))
        self.assertEqual(connexions_au_wiki(), connexions)
        # Another user opens the target's edit at once.
        bob = Visiteur(self.navigateur())
        bob.inscrire("bob", "mdp-bob")
        bob.editer("root/cible")
        self.assertEqual(bob.un("#texte-edition").get_attribute("value"), "Le texte de la cible.")


class Delai(harnais.TestWeb):
    # The server gives an exchange three seconds to go on.
    parametres_wiki = "delai_inactivite=3\n"

    def test_une_modification_laissee_au_dela_du_delai_rend_son_texte(self):
        alice = Visiteur(self.navigateur())
        alice.inscrire("alice", "mdp-alice")
        alice.aller("/wiki/root")
        alice.creer_article("notes", "Premier jet.")
        alice.editer("root/notes")
        texte = "Écrit trop tard :\nla deuxième ligne.\n"
        alice.poser("#texte-edition", texte)
        time.sleep(5)
        alice.soumettre(alice.un("#edition-enregistrer"))
        # Not saved, and the page says so; the text is in the text area, whole.
        self.assertIn("n'a pas été enregistré", alice.texte("#edition-perdue"))
        self.assertEqual(alice.un("#texte-rendu").get_attribute("value"), texte)
        self.assertNotIn("bien modifié", alice.n.page_source)
        # The session went on by itself, and the article is as it was (seen in another tab).
        alice.n.switch_to.new_window("tab")
        alice.aller("/wiki/root/notes")
        self.assertEqual(alice.texte("#utilisateur"), "alice")
        self.assertEqual(alice.texte("#article-corps"), "Premier jet.")
        alice.n.close()
        alice.n.switch_to.window(alice.n.window_handles[0])
        # Taken up again from the handed-back text, saved in time this time.
        alice.soumettre(alice.un("#edition-reprendre"))
        self.assertEqual(alice.un("#texte-edition").get_attribute("value"), texte)
        alice.soumettre(alice.un("#edition-enregistrer"))
        self.assertEqual(alice.adresse(), "/wiki/root/notes")
        self.assertIn("la deuxième ligne.", alice.texte("#article-corps"))


class Noms(harnais.TestWeb):
    def test_un_nom_refuse_par_le_serveur_est_montre_avec_sa_phrase(self):
        alice = Visiteur(self.navigateur())
        alice.inscrire("alice", "mdp-alice")
        alice.aller("/wiki/root")
        for nom in [" cours", "cours ", "   ", "co\u200burs", "co\tu"]:
            with self.subTest(nom=nom):
                alice.poser("#mkcat-nom", nom)
                alice.soumettre_formulaire("#form-mkcat")
                self.assertTrue(alice.avis_est_erreur(), alice.avis())
                self.assertEqual(alice.avis(), NOM_INVALIDE)
                # The form keeps what was typed, for the person to mend it.
                self.assertEqual(alice.un("#mkcat-nom").get_attribute("value"), nom)
                self.assertEqual(alice.tous("#elements li.element"), [])
        # A rename: the element's form comes back open with the typed name.
        alice.creer_categorie("cours")
        li = alice.element("cours")
        li.find_element(By.TAG_NAME, "summary").click()
        champ = li.find_element(By.CSS_SELECTOR, "form.form-renommer [name=nouveau]")
        champ.clear()
        champ.send_keys("cours\u00a0bis")
        alice.soumettre(li.find_element(By.CSS_SELECTOR, "form.form-renommer button"))
        self.assertEqual(alice.avis(), NOM_INVALIDE)
        champ = alice.element("cours").find_element(By.CSS_SELECTOR,
                                                    "form.form-renommer [name=nouveau]")
        self.assertTrue(champ.is_displayed())
        self.assertEqual(champ.get_attribute("value"), "cours\u00a0bis")
        # A new article: the name and the text come back into its form.
        alice.aller("/nouvel-article/root")
        alice.poser("#mkart-nom", "notes ")
        alice.poser("#mkart-texte", "Un texte à garder.")
        alice.soumettre_formulaire("#form-mkart")
        self.assertEqual(alice.adresse(), "/nouvel-article/root")
        self.assertEqual(alice.avis(), NOM_INVALIDE)
        self.assertEqual(alice.un("#mkart-texte").get_attribute("value"), "Un texte à garder.")
        self.assertEqual(alice.un("#mkart-nom").get_attribute("value"), "notes ")
        # Registration: a name that passes for another's is refused with the reason.
        for nom, phrase in [("ALICE", "Ce nom est déjà pris."), ("alice ", NOM_INVALIDE),
                            (" alice", NOM_INVALIDE), ("utilisateurs", "Ce nom est déjà pris.")]:
            with self.subTest(nom=nom):
                v = Visiteur(self.navigateur())
                v.aller("/connexion")
                v.poser("#inscription-nom", nom)
                v.remplir("#inscription-mdp", "mdp")
                v.remplir("#inscription-confirmation", "mdp")
                v.soumettre(v.un("#inscription-envoyer"))
                self.assertEqual(v.avis(), phrase)
                v.n.quit()
                self.navigateurs.remove(v.n)
        # A message too long for one request: refused with the figure, the text kept.
        texte = "é" * 600
        alice.envoyer_message("alice", texte)
        self.assertEqual(alice.avis(), "Le message est trop long : 1010 caractères au plus.")
        self.assertEqual(alice.un("#send-texte").get_attribute("value"), texte)
        # The script counts what is left, in the bytes the server counts.
        self.assertIn("Trop long de 190 octets", alice.texte("#send-reste"))
        alice.poser("#send-texte", "")
        alice.un("#send-texte").send_keys("é")
        self.assertIn("Reste 1008 octets", alice.texte("#send-reste"))


if __name__ == "__main__":
    harnais.lancer()
