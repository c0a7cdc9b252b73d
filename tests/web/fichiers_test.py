"""Attached files in a browser: a photo uploaded from a category's page, shown there in
small and in an article that names it, downloaded byte for byte, replaced and removed; and
what a hostile file becomes: a polyglot (a PNG header, then HTML and script), an SVG with
script and an HTML page named photo.png are served as their bytes say, with the file
route's headers, and none of them runs."""
import http.client
import os
import struct
import zlib

from selenium.webdriver.common.by import By

import harnais
from visiteur import Visiteur


def png(largeur, hauteur):
    """A valid PNG of one colour."""
    def bloc(genre, donnees):
        return (struct.pack(">I", len(donnees)) + genre + donnees +
                struct.pack(">I", zlib.crc32(genre + donnees) & 0xFFFFFFFF))
    lignes = b"".join(b"\x00" + b"\x20\x80\xc0" * largeur for _ in range(hauteur))
    return (b"\x89PNG\r\n\x1a\n" + bloc(b"IHDR", struct.pack(">IIBBBBB", largeur, hauteur, 8, 2,
                                                              0, 0, 0)) +
            bloc(b"IDAT", zlib.compress(lignes)) + bloc(b"IEND", b""))


POLYGLOTTE = b"\x89PNG\r\n\x1a\n<html><script>alert('polyglotte')</script></html>"
SVG = (b'<svg xmlns="http://www.w3.org/2000/svg" onload="alert(1)">'
       b"<script>alert('svg')</script></svg>")
HTML = b"<!DOCTYPE html><html><body><script>alert('html')</script></body></html>"


def brut(chemin, cookies):
    """GET with the browser's cookies: status, headers (lower-case names), bytes."""
    c = http.client.HTTPConnection(harnais.HOTE, harnais.PORT_WEB, timeout=10)
    try:
        c.putrequest("GET", chemin, skip_accept_encoding=True)
        c.putheader("Cookie", "; ".join(f"{k['name']}={k['value']}" for k in cookies))
        c.endheaders()
        r = c.getresponse()
        return r.status, {k.lower(): v for k, v in r.getheaders()}, r.read()
    finally:
        c.close()


def poster(chemin, cookies, corps, type_contenu):
    """A raw POST with the browser's cookies: status and Location."""
    c = http.client.HTTPConnection(harnais.HOTE, harnais.PORT_WEB, timeout=60)
    try:
        c.putrequest("POST", chemin, skip_accept_encoding=True)
        c.putheader("Cookie", "; ".join(f"{k['name']}={k['value']}" for k in cookies))
        c.putheader("Content-Type", type_contenu)
        c.putheader("Content-Length", str(len(corps)))
        c.endheaders()
        c.send(corps)
        r = c.getresponse()
        r.read()
        return r.status, r.getheader("Location")
    finally:
        c.close()


def multipart(jeton, nom_fichier, octets):
    frontiere = "----frontiere7f3a"
    corps = (f"--{frontiere}\r\nContent-Disposition: form-data; name=\"jeton\"\r\n\r\n{jeton}\r\n"
             f"--{frontiere}\r\nContent-Disposition: form-data; name=\"retour\"\r\n\r\n/wiki/root\r\n"
             f"--{frontiere}\r\nContent-Disposition: form-data; name=\"fichier\"; "
             f"filename=\"{nom_fichier}\"\r\nContent-Type: application/octet-stream\r\n\r\n").encode()
    corps += octets + f"\r\n--{frontiere}--\r\n".encode()
    return corps, f"multipart/form-data; boundary={frontiere}"


class Fichiers(harnais.TestWeb):
    def joindre(self, v, chemin_local, nom=""):
        v.un("#joindre-fichier").send_keys(chemin_local)
        if nom:
            v.remplir("#joindre-nom", nom)
        v.soumettre_formulaire("#form-joindre")

    def ecrire(self, nom, octets):
        chemin = os.path.join(self.repertoire, nom)
        with open(chemin, "wb") as f:
            f.write(octets)
        return chemin

    def image_chargee(self, v, element):
        return v.n.execute_script(
            "return arguments[0].complete && arguments[0].naturalWidth > 0;", element)

    def test_une_photo_dans_un_article_depuis_le_navigateur(self):
        v = Visiteur(self.navigateur())
        v.inscrire("alice", "motdepasse")
        v.creer_categorie("cours")
        v.aller("/wiki/root/cours")
        self.assertEqual(v.texte("#fichiers-vide"), "Aucun fichier n'est joint à cette catégorie.")
        photo = png(40, 30)
        self.joindre(v, self.ecrire("photo.png", photo))
        self.assertEqual(v.avis(), "Le fichier « photo.png » est joint.")
        self.assertFalse(v.avis_est_erreur())
        fichier = v.un("#liste-fichiers li.fichier")
        self.assertIn("photo.png", fichier.text)
        self.assertIn("alice", fichier.text)
        vignette = fichier.find_element(By.CSS_SELECTOR, "img.vignette")
        v.attendre(lambda n: self.image_chargee(v, vignette), message="vignette non chargée")

        # Named from an article of its category, and from another category by its path.
        v.creer_article("notes", "Le tableau :\n\n![le tableau](photo.png)\n")
        self.assertFalse(v.avis_est_erreur(), v.avis())
        v.aller("/wiki/root/cours/notes")
        image = v.un("#article-corps img")
        self.assertEqual(image.get_attribute("alt"), "le tableau")
        v.attendre(lambda n: self.image_chargee(v, image), message="image de l'article absente")
        v.aller("/wiki/root")
        v.creer_article("ailleurs", "![vu d'ailleurs](cours/photo.png)\n")
        v.aller("/wiki/root/ailleurs")
        v.attendre(lambda n: self.image_chargee(v, v.un("#article-corps img")),
                   message="image d'une autre catégorie absente")

        # Downloaded whole and byte for byte, inline as what its bytes are.
        statut, entetes, corps = brut("/fichier/root/cours/photo.png", v.n.get_cookies())
        self.assertEqual(statut, 200)
        self.assertEqual(corps, photo)
        self.assertEqual(entetes["content-type"], "image/png")
        self.assertEqual(entetes["x-content-type-options"], "nosniff")
        self.assertEqual(entetes["content-security-policy"], "sandbox; default-src 'none'")

        # Replaced, then removed.
        v.aller("/wiki/root/cours")
        autre = png(8, 8)
        self.joindre(v, self.ecrire("autre.png", autre), "photo.png")
        self.assertEqual(v.avis(), "Le fichier « photo.png » est joint.")
        self.assertEqual(brut("/fichier/root/cours/photo.png", v.n.get_cookies())[2], autre)
        v.soumettre_formulaire("#liste-fichiers form.form-rm-fichier")
        self.assertEqual(v.avis(), "Le fichier « photo.png » a été supprimé.")
        self.assertEqual(v.texte("#fichiers-vide"), "Aucun fichier n'est joint à cette catégorie.")
        self.assertEqual(brut("/fichier/root/cours/photo.png", v.n.get_cookies())[0], 404)

    def test_les_fichiers_hostiles_sont_servis_comme_leur_contenu_et_rien_ne_s_execute(self):
        v = Visiteur(self.navigateur())
        v.inscrire("alice", "motdepasse")
        v.aller("/wiki/root")
        cas = [
            ("polyglotte.png", POLYGLOTTE, "image/png", None),
            ("dessin.svg", SVG, "application/octet-stream", "attachment"),
            ("photo.png", HTML, "application/octet-stream", "attachment"),
        ]
        for nom, octets, type_attendu, disposition in cas:
            self.joindre(v, self.ecrire(nom, octets))
            self.assertEqual(v.avis(), f"Le fichier « {nom} » est joint.")
            statut, entetes, corps = brut(f"/fichier/root/{nom}", v.n.get_cookies())
            self.assertEqual((statut, corps), (200, octets), nom)
            self.assertEqual(entetes["content-type"], type_attendu, nom)
            self.assertEqual(entetes["x-content-type-options"], "nosniff", nom)
            self.assertEqual(entetes["content-security-policy"], "sandbox; default-src 'none'", nom)
            if disposition:
                self.assertTrue(entetes["content-disposition"].startswith("attachment;"), nom)
            else:
                self.assertNotIn("content-disposition", entetes, nom)
        # Opened in the browser, or shown in an article: nothing runs.
        v.aller("/fichier/root/polyglotte.png")
        self.assertFalse(v.alerte_ouverte())
        v.aller("/wiki/root")
        v.creer_article("piege", "![a](polyglotte.png) ![b](dessin.svg) ![c](photo.png)\n"
                                 "[d](dessin.svg)\n")
        v.aller("/wiki/root/piege")
        self.assertFalse(v.alerte_ouverte())
        # The listing gives each the type of its bytes, never of its name: only the polyglot,
        # a PNG by its header, is shown as an image.
        v.aller("/wiki/root")
        vignettes = [e.find_element(By.CSS_SELECTOR, "a.lien-fichier").text
                     for e in v.tous("#liste-fichiers li.fichier")
                     if e.find_elements(By.CSS_SELECTOR, "img.vignette")]
        self.assertEqual(vignettes, ["polyglotte.png"])

    def test_un_fichier_de_16_mio_passe_par_le_formulaire_et_la_limite_ne_vaut_que_la(self):
        v = Visiteur(self.navigateur())
        v.inscrire("alice", "motdepasse")
        v.aller("/wiki/root")
        jeton = v.un("#form-joindre input[name=jeton]").get_attribute("value")
        cookies = v.n.get_cookies()
        gros = bytes(range(256)) * (16 * 4096)  # 16 MiB of every byte value
        corps, type_contenu = multipart(jeton, "gros.bin", gros)
        self.assertEqual(poster("/joindre/root", cookies, corps, type_contenu), (303, "/wiki/root"))
        v.aller("/wiki/root")
        self.assertEqual(v.avis(), "Le fichier « gros.bin » est joint.")
        self.assertEqual(brut("/fichier/root/gros.bin", cookies)[2], gros)
        # One byte over the server's limit: refused by the server, with its sentence.
        corps, type_contenu = multipart(jeton, "trop.bin", gros + b"x")
        self.assertEqual(poster("/joindre/root", cookies, corps, type_contenu)[0], 303)
        v.aller("/wiki/root")
        self.assertEqual(v.avis(), "Fichier trop volumineux : 16777216 octets au plus.")
        # Every other route keeps its limit of 2 MiB: a form announced at 3 MiB is answered
        # 413 from its headers, before its body is sent.
        c = http.client.HTTPConnection(harnais.HOTE, harnais.PORT_WEB, timeout=20)
        try:
            c.putrequest("POST", "/action/mkCat", skip_accept_encoding=True)
            c.putheader("Cookie", "; ".join(f"{k['name']}={k['value']}" for k in cookies))
            c.putheader("Content-Type", "application/x-www-form-urlencoded")
            c.putheader("Content-Length", str(3 << 20))
            c.endheaders()
            self.assertEqual(c.getresponse().status, 413)
        finally:
            c.close()

    def test_les_noms_hostiles_sont_refuses_ou_restent_un_nom(self):
        v = Visiteur(self.navigateur())
        v.inscrire("alice", "motdepasse")
        v.aller("/wiki/root")
        chemin = self.ecrire("x.txt", b"x")
        for nom in ["sansextension", "../x.png", "a/b.png"]:
            self.joindre(v, chemin, nom)
            self.assertTrue(v.avis_est_erreur(), nom)
            self.assertEqual(v.avis(), "Ce nom n'est pas valide.", nom)
        self.joindre(v, chemin, "a%2fb.png")
        self.assertEqual(v.avis(), "Le fichier « a%2fb.png » est joint.")
        statut, _, corps = brut("/fichier/root/a%252fb.png", v.n.get_cookies())
        self.assertEqual((statut, corps), (200, b"x"))
        for adresse in ["/fichier/root/..%2fx.png", "/fichier/root/%00.png", "/fichier/root/a%2fb.png"]:
            self.assertIn(brut(adresse, v.n.get_cookies())[0], (400, 404), adresse)


if __name__ == "__main__":
    harnais.lancer()
