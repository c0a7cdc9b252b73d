"""Many sessions at once, as a busy morning brings them: signed in together, their live
streams open, signed out together; the gateway stays up and every session ends."""
import http.client
import re
import threading
import urllib.parse

import harnais

NOMBRE = 40


class SessionBrute:
    """A session driven over raw HTTP, its cookie kept by hand, from an address of its own
    (a machine of the LAN: one address holds few connections before it signs in)."""

    def __init__(self, nom, adresse="127.0.0.1"):
        self.nom = nom
        self.adresse = adresse
        self.cookie = ""

    def connexion(self):
        return http.client.HTTPConnection(harnais.HOTE, harnais.PORT_WEB, timeout=15,
                                          source_address=(self.adresse, 0))

    def demander(self, methode, chemin, champs=None, connexion=None):
        c = connexion or self.connexion()
        entetes = {"Cookie": self.cookie} if self.cookie else {}
        corps = None
        if champs is not None:
            corps = urllib.parse.urlencode(champs)
            entetes.update({"Content-Type": "application/x-www-form-urlencoded",
                            "Origin": harnais.ADRESSE_WEB})
        c.request(methode, chemin, corps, entetes)
        r = c.getresponse()
        cookie = r.getheader("Set-Cookie")
        if cookie:
            self.cookie = cookie.split(";", 1)[0]
        texte = r.read().decode() if not chemin.startswith("/evenements") else ""
        if connexion is None and not chemin.startswith("/evenements"):
            c.close()
        return r, texte

    def jeton(self, page):
        return re.search(r'name="jeton" value="([0-9a-f]{32})"', page).group(1)

    def inscrire(self):
        _, page = self.demander("GET", "/connexion")
        r, _ = self.demander("POST", "/inscription", {
            "jeton": self.jeton(page), "nom": self.nom, "mot_de_passe": "mdp",
            "confirmation": "mdp"})
        return r.status

    def ouvrir_flux(self):
        self.flux = self.connexion()
        r, _ = self.demander("GET", "/evenements", connexion=self.flux)
        return r.status, r.getheader("Content-Type")

    def deconnecter(self):
        _, page = self.demander("GET", "/wiki/root")
        r, _ = self.demander("POST", "/deconnexion", {"jeton": self.jeton(page)})
        return r.status


class Sessions(harnais.TestWeb):
    def ensemble(self, action, sessions):
        resultats = [None] * len(sessions)

        def un(i):
            try:
                resultats[i] = action(sessions[i])
            except Exception as erreur:  # reported below with the others
                resultats[i] = erreur

        fils = [threading.Thread(target=un, args=(i,)) for i in range(len(sessions))]
        for f in fils:
            f.start()
        for f in fils:
            f.join(30)
        return resultats

    def test_des_sessions_qui_sortent_ensemble_flux_ouverts_ne_font_pas_tomber_la_passerelle(self):
        sessions = [SessionBrute(f"u{i:02d}", f"127.0.0.{10 + i}") for i in range(NOMBRE)]
        self.assertEqual(self.ensemble(SessionBrute.inscrire, sessions), [303] * NOMBRE)
        self.assertEqual(self.ensemble(SessionBrute.ouvrir_flux, sessions),
                         [(200, "text/event-stream")] * NOMBRE)
        r = harnais.requete("GET", "/connectes", entetes={"Cookie": sessions[0].cookie})
        for s in sessions:
            self.assertIn(f'<span class="nom">{s.nom}</span>', r.corps)

        self.assertEqual(self.ensemble(SessionBrute.deconnecter, sessions), [303] * NOMBRE)
        for s in sessions:
            s.flux.close()
        # Still there, and the wiki connections of the sessions are closed: a newcomer sees
        # nobody else connected.
        nouveau = SessionBrute("tardif")
        self.assertEqual(nouveau.inscrire(), 303)
        r = harnais.requete("GET", "/connectes", entetes={"Cookie": nouveau.cookie})
        self.assertEqual(r.statut, 200)
        for s in sessions:
            self.assertNotIn(f'<span class="nom">{s.nom}</span>', r.corps)
            r2 = harnais.requete("GET", "/wiki/root", entetes={"Cookie": s.cookie})
            self.assertEqual(r2.statut, 303)


if __name__ == "__main__":
    harnais.lancer()
