"""Messages and notices reach the page as they arrive, without a reload, and stay listed
until read, on every device of the user; mail kept for an absent user shows after his
sign-in."""
import harnais
from visiteur import Visiteur


class Direct(harnais.TestWeb):
    def attendre_message(self, v, morceau):
        v.attendre(lambda n: any(morceau in t for t in v.messages_directs()),
                   message=f"{morceau!r} n'est pas arrivé : {v.messages_directs()}")
        return [li for li in v.tous("#messages-direct li.message") if morceau in li.text][0]

    def test_un_message_et_un_avis_de_groupe_arrivent_sans_recharger(self):
        alice = Visiteur(self.navigateur())
        bob = Visiteur(self.navigateur())
        alice.inscrire("alice", "mdp-alice")
        bob.inscrire("bob", "mdp-bob")
        alice.aller("/wiki/root")
        self.assertEqual(alice.messages_directs(), [])
        alice.poser_marque()

        bob.envoyer_message("alice", "on se voit à 14 h ?")
        self.assertEqual(bob.avis(), "Message envoyé.")
        li = self.attendre_message(alice, "on se voit à 14 h ?")
        self.assertIn("message-utilisateur", li.get_attribute("class").split())
        self.assertIn("bob", li.text)
        self.assertTrue(alice.marque_presente(), "la page a été rechargée")
        self.assertEqual(alice.texte("#nombre-messages"), "1")

        # A group notice: bob asks to join alice's group, alice is told as it happens.
        alice.aller("/groupes")
        alice.remplir_formulaire("#form-mkgrp", {"nom": "equipe"})
        self.assertEqual(alice.avis(), "Le groupe « equipe » a été créé.")
        alice.aller("/wiki/root")
        alice.poser_marque()
        bob.aller("/groupes")
        bob.soumettre(bob.un('#groupes li[data-groupe="equipe"] form.form-rjgrp button'))
        li = self.attendre_message(alice, "Demandes pour rejoindre votre groupe : 1.")
        self.assertIn("notice", li.get_attribute("class").split())
        self.assertTrue(alice.marque_presente(), "la page a été rechargée")

        # Accepted, bob is told too, live.
        bob.aller("/wiki/root")
        bob.poser_marque()
        alice.aller("/groupes")
        alice.soumettre(alice.un("#mon-groupe li.demande form.form-accepter button"))
        self.assertEqual(alice.avis(), "bob fait maintenant partie de votre groupe.")
        self.attendre_message(bob, "Vous avez été accepté dans le groupe « equipe ».")
        self.assertTrue(bob.marque_presente(), "la page a été rechargée")
        bob.aller("/wiki/root")
        self.assertEqual(bob.texte("#groupe"), "equipe")

        # Unread, they stay listed on every page until marked read.
        alice.aller("/connectes")
        self.assertTrue(any("on se voit à 14 h ?" in t for t in alice.messages_directs()))
        alice.soumettre_formulaire("#form-lus")
        self.assertEqual(alice.messages_directs(), [])
        alice.aller("/wiki/root")
        self.assertEqual(alice.messages_directs(), [])

    def test_un_message_arrive_sur_les_deux_appareils_d_un_utilisateur(self):
        # One user, two browsers (a computer and a phone): one wiki connection, his.
        ordinateur = Visiteur(self.navigateur())
        telephone = Visiteur(self.navigateur())
        bob = Visiteur(self.navigateur())
        ordinateur.inscrire("alice", "mdp-alice")
        telephone.connecter("alice", "mdp-alice")
        bob.inscrire("bob", "mdp-bob")
        for appareil in (ordinateur, telephone):
            appareil.aller("/wiki/root")
            appareil.poser_marque()

        bob.envoyer_message("alice", "la réunion est avancée")
        self.assertEqual(bob.avis(), "Message envoyé.")
        for appareil in (ordinateur, telephone):
            li = self.attendre_message(appareil, "la réunion est avancée")
            self.assertIn("bob", li.text)
            self.assertTrue(appareil.marque_presente(), "la page a été rechargée")

        # Signing out of the phone leaves the computer signed in, and still told.
        telephone.deconnecter()
        ordinateur.aller("/wiki/root")
        self.assertEqual(ordinateur.texte("#utilisateur"), "alice")
        ordinateur.poser_marque()
        bob.envoyer_message("alice", "et déplacée en salle 2")
        self.attendre_message(ordinateur, "et déplacée en salle 2")
        self.assertTrue(ordinateur.marque_presente(), "la page a été rechargée")

    def test_le_courrier_garde_pour_un_absent_s_affiche_a_sa_connexion(self):
        carol = Visiteur(self.navigateur())
        carol.inscrire("carol", "mdp-carol")
        carol.deconnecter()
        alice = Visiteur(self.navigateur())
        alice.inscrire("alice", "mdp-alice")
        alice.envoyer_message("carol", "le compte rendu est prêt")
        self.assertEqual(alice.avis(), "Message envoyé.")

        carol.connecter("carol", "mdp-carol")
        li = self.attendre_message(carol, "le compte rendu est prêt")
        self.assertIn("alice", li.text)
        carol.aller("/messages")
        self.assertTrue(any("le compte rendu est prêt" in li.text
                            for li in carol.tous("#messages li.message")))


if __name__ == "__main__":
    harnais.lancer()
