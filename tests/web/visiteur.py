"""A person in front of a browser: the pages of wikiweb reached and its forms filled in
as a user would, by their addresses and element ids (web/ROUTES.md)."""

import json
import urllib.parse
import uuid

from selenium.common.exceptions import (NoAlertPresentException, NoSuchElementException,
                                        WebDriverException)
from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions as attendu
from selenium.webdriver.support.ui import WebDriverWait

import harnais

DELAI = 15


def chemin_url(prefixe, *noms):
    """`/wiki/root/a%20b`: one percent-encoded name per segment."""
    return prefixe + "/".join(urllib.parse.quote(n, safe="") for n in noms)


class Visiteur:
    def __init__(self, navigateur):
        self.n = navigateur

    # --- Reading the page ------------------------------------------------------------------

    def aller(self, adresse):
        self.n.get(harnais.ADRESSE_WEB + adresse)

    def adresse(self):
        return urllib.parse.urlsplit(self.n.current_url).path

    def un(self, selecteur):
        return self.n.find_element(By.CSS_SELECTOR, selecteur)

    def tous(self, selecteur):
        return self.n.find_elements(By.CSS_SELECTOR, selecteur)

    def existe(self, selecteur):
        return bool(self.tous(selecteur))

    def texte(self, selecteur):
        return self.un(selecteur).text

    def avis(self):
        elements = self.tous("#avis")
        return elements[0].text if elements else ""

    def avis_est_erreur(self):
        return "erreur" in (self.un("#avis").get_attribute("class") or "").split()

    def attendre(self, condition, delai=DELAI, message=""):
        return WebDriverWait(self.n, delai, poll_frequency=0.05).until(condition, message)

    def attendre_element(self, selecteur, delai=DELAI):
        return self.attendre(attendu.presence_of_element_located((By.CSS_SELECTOR, selecteur)),
                             delai, f"pas d'élément {selecteur} sur {self.n.current_url}")

    def alerte_ouverte(self):
        try:
            self.n.switch_to.alert
            return True
        except NoAlertPresentException:
            return False

    # --- Forms -----------------------------------------------------------------------------

    def remplir(self, selecteur, texte):
        champ = self.un(selecteur)
        champ.clear()
        champ.send_keys(texte)

    def poser(self, selecteur, texte):
        """Puts a text in a field at once (long texts, characters the keyboard lacks)."""
        self.n.execute_script(
            "arguments[0].value = arguments[1];", self.un(selecteur), texte)

    def soumettre(self, element):
        """Clicks a link or a button (or submits a form) and waits for the page the answer
        leads to: a new document, whole."""
        avant = uuid.uuid4().hex
        self.n.execute_script("window.__pageDuTest = arguments[0];", avant)
        if element.tag_name == "form":
            element.submit()
        else:
            element.click()

        def nouvelle_page(n):
            try:
                return n.execute_script(
                    "return document.readyState === 'complete' && "
                    "window.__pageDuTest !== arguments[0];", avant)
            except WebDriverException:  # between two documents
                return False

        self.attendre(nouvelle_page, message="la page n'a pas changé")

    def remplir_formulaire(self, selecteur, champs):
        """Fills the fields of a form by their names, then submits it."""
        formulaire = self.un(selecteur)
        for nom, valeur in champs.items():
            champ = formulaire.find_element(By.CSS_SELECTOR, f"[name={nom}]")
            champ.clear()
            champ.send_keys(valeur)
        self.soumettre_formulaire(selecteur)

    def soumettre_formulaire(self, selecteur):
        formulaire = self.un(selecteur)
        boutons = formulaire.find_elements(By.CSS_SELECTOR, "button, input[type=submit]")
        self.soumettre(boutons[0] if boutons else formulaire)

    # --- The wiki's actions ------------------------------------------------------------------

    def inscrire(self, nom, mot_de_passe):
        self.aller("/connexion")
        self.remplir("#inscription-nom", nom)
        self.remplir("#inscription-mdp", mot_de_passe)
        self.remplir("#inscription-confirmation", mot_de_passe)
        self.soumettre(self.un("#inscription-envoyer"))

    def connecter(self, nom, mot_de_passe):
        self.aller("/connexion")
        self.remplir("#connexion-nom", nom)
        self.remplir("#connexion-mdp", mot_de_passe)
        self.soumettre(self.un("#connexion-envoyer"))

    def deconnecter(self):
        self.soumettre_formulaire("#form-deconnexion")

    def creer_categorie(self, nom):
        """On a category's page: a new category in it."""
        self.remplir("#mkcat-nom", nom)
        self.soumettre_formulaire("#form-mkcat")

    def creer_article(self, nom, texte):
        """On a category's page: a new article in it, through its form."""
        self.soumettre(self.un("#lien-nouvel-article"))
        self.remplir("#mkart-nom", nom)
        self.poser("#mkart-texte", texte)
        self.soumettre_formulaire("#form-mkart")

    def editer(self, chemin):
        """Opens the edit page of the article at `chemin` ("root/cours/notes") as a person
        does: the article's button "Modifier" (a POST, which takes the lock)."""
        self.aller("/wiki/" + chemin)
        self.soumettre(self.un("#lien-edition"))

    def envoyer_message(self, destinataire, texte):
        self.aller("/messages")
        self.remplir("#send-destinataire", destinataire)
        self.poser("#send-texte", texte)
        self.soumettre_formulaire("#form-send")

    def element(self, nom):
        """The `li.element` of a category's page whose link bears `nom`."""
        for li in self.tous("#elements li.element"):
            liens = li.find_elements(By.CSS_SELECTOR, "a.lien-element")
            if liens and liens[0].text == nom:
                return li
        raise NoSuchElementException(f"pas d'élément {nom!r} sur {self.n.current_url}")

    def jeton(self):
        return self.un("input[name=jeton]").get_attribute("value")

    def cookie_session(self):
        c = self.n.get_cookie("wikiweb_session")
        return c["value"] if c else None

    def messages_directs(self):
        return [li.text for li in self.tous("#messages-direct li.message")]

    def poser_marque(self):
        """A mark in the page's own script world: it survives only while the page is not
        reloaded."""
        self.n.execute_script("window.__marqueDuTest = 'toujours là';")

    def marque_presente(self):
        return self.n.execute_script("return window.__marqueDuTest || null;") == "toujours là"

    def variable_globale(self, nom):
        return self.n.execute_script(f"return typeof window[{json.dumps(nom)}] === 'undefined' "
                                     f"? null : String(window[{json.dumps(nom)}]);")
