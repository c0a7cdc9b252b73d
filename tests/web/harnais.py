"""The browser tests' harness: the wiki server and wikiweb started in fresh network and
IPC namespaces, and a headless Chromium driven through chromedriver.

A test file ends with `harnais.lancer()`. Run by CTest, it lists its tests and runs each
one in a child process of its own under `unshare -n -i` (loopback only, brought up by
`ip link set lo up`), so every test has its own ports 12241 and 8080, its own System V
queue, and nothing it sends can leave the machine; the files of CTest run in parallel.

Each test gets a fresh temporary directory: the server's data directory (`donnees/`, with
`parametres` sending the announce to 127.255.255.255), the programs' consoles, the
browsers' profiles. When a test fails, every open browser's last page is saved there as a
screenshot, the paths are printed and the directory is kept; otherwise it is removed.

Environment (set by tests/web/CMakeLists.txt): WIKI_MAIN and WIKI_WIKIWEB, the built
programs (WIKI_WIKIWEB empty when wikiweb is not built: the tests are skipped);
WIKI_CHROMIUM and WIKI_CHROMEDRIVER override the programs found on the PATH. Without
Chromium the tests are skipped, except under CI=true where that is a failure.
"""

import functools
import http.client
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import types
import unittest
import urllib.parse

# The exit status CTest reads as "skipped" (SKIP_RETURN_CODE).
CODE_IGNORE = 77

ADMIN = "admin"
MOT_DE_PASSE_ADMIN = "secret"
# Its digest text, as infos_serveur keeps it: a page that shows it has read that file.
MOT_DE_PASSE_ADMIN_DIGEST = "e5e9fa1ba31ecd1ae84f75caaa474f3a663f05f4"
# The four answers of the server's first start: administrator, password, group of all
# users, group of the banned ones.
REPONSES_PREMIER_DEMARRAGE = f"{ADMIN}\n{MOT_DE_PASSE_ADMIN}\nutilisateurs\nBannis\n"
BANNIERE = "Le serveur est correctement initialisé. Il est accessible sur votre réseaux par le port : 12241"

PORT_WIKI = 12241
PORT_WEB = 8080
HOTE = "127.0.0.1"
ADRESSE_WEB = f"http://{HOTE}:{PORT_WEB}"

DRAPEAUX_CHROMIUM = [
    "--headless",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--disable-dev-shm-usage",
    "--window-size=1280,900",
]

_VARIABLE_ISOLE = "WIKI_WEB_TEST_ISOLE"
# A program's output holding one of these has a fault, whatever the page showed.
RAPPORTS_DE_FAUTE = ("AddressSanitizer", "LeakSanitizer", "ThreadSanitizer", "runtime error:")


class Absent(Exception):
    """A program the tests need is not there."""


def en_ci():
    return os.environ.get("CI", "").lower() == "true"


def trouver_programme(variable, *noms):
    valeur = os.environ.get(variable, "")
    if valeur:
        if not (os.path.isfile(valeur) and os.access(valeur, os.X_OK)):
            raise Absent(f"{variable}={valeur} n'est pas un programme exécutable")
        return valeur
    for nom in noms:
        chemin = shutil.which(nom)
        if chemin:
            return chemin
    raise Absent(f"{' ou '.join(noms)} introuvable sur le PATH (ou réglez {variable})")


def programmes_absents():
    """What is missing to run the tests, as a sentence, or None."""
    wikiweb = os.environ.get("WIKI_WIKIWEB", "")
    if not wikiweb or not os.path.isfile(wikiweb):
        return "wikiweb n'est pas construit"
    try:
        trouver_programme("WIKI_CHROMIUM", "chromium", "chromium-browser")
        trouver_programme("WIKI_CHROMEDRIVER", "chromedriver")
        import selenium  # noqa: F401
    except (Absent, ImportError) as erreur:
        return str(erreur)
    return None


class Processus:
    """A program in a process group of its own, its output gathered in a file and in
    memory so that a test can wait for a line."""

    def __init__(self, nom, argv, repertoire, journal, entree=None):
        self.nom = nom
        self.journal = journal
        self._texte = ""
        self._change = threading.Condition()
        self._fichier = open(journal, "w", encoding="utf-8", errors="replace")
        self.p = subprocess.Popen(
            argv,
            cwd=repertoire,
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT,
            start_new_session=True,
        )
        self._lecteur = threading.Thread(target=self._lire, daemon=True)
        self._lecteur.start()
        if entree:
            self.p.stdin.write(entree.encode())
            self.p.stdin.flush()

    def _lire(self):
        for ligne in iter(self.p.stdout.readline, b""):
            texte = ligne.decode("utf-8", "replace")
            self._fichier.write(texte)
            self._fichier.flush()
            with self._change:
                self._texte += texte
                self._change.notify_all()

    def sortie(self):
        with self._change:
            return self._texte

    def attendre(self, texte, delai=20):
        fin = time.monotonic() + delai
        with self._change:
            while texte not in self._texte:
                reste = fin - time.monotonic()
                if reste <= 0 or self.p.poll() is not None:
                    return texte in self._texte
                self._change.wait(min(reste, 0.2))
        return True

    def arreter(self):
        if self.p.poll() is None:
            try:
                os.killpg(self.p.pid, 9)
            except ProcessLookupError:
                pass
        self.p.wait()
        self._lecteur.join(5)
        self._fichier.close()


def attendre_port(port, delai=20, processus=None):
    fin = time.monotonic() + delai
    while time.monotonic() < fin:
        if processus is not None and processus.p.poll() is not None:
            return False
        try:
            with socket.create_connection((HOTE, port), timeout=1):
                return True
        except OSError:
            time.sleep(0.05)
    return False


class Serveurs:
    """The wiki server, first started with the four answers, and wikiweb before it."""

    def __init__(self, racine, options_web=(), parametres_wiki=""):
        self.donnees = os.path.join(racine, "donnees")
        os.makedirs(os.path.join(self.donnees, "Utilisateur"))
        with open(os.path.join(self.donnees, "parametres"), "w") as f:
            f.write("adresse_diffusion=127.255.255.255\n" + parametres_wiki)
        # The supervisor runs ./main again after each end of the server: the program lives
        # in the data directory.
        shutil.copy(os.environ["WIKI_MAIN"], os.path.join(self.donnees, "main"))
        self.wiki = Processus(
            "main", ["./main"], self.donnees, os.path.join(racine, "main.log"),
            entree=REPONSES_PREMIER_DEMARRAGE,
        )
        if not self.wiki.attendre(BANNIERE):
            raise AssertionError("le serveur wiki n'a pas démarré :\n" + self.wiki.sortie()[-2000:])
        self.web = None
        self.demarrer_web(racine, options_web)

    def demarrer_web(self, racine, options_web=()):
        argv = [os.environ["WIKI_WIKIWEB"], "--ecoute", f"{HOTE}:{PORT_WEB}",
                "--serveur", f"{HOTE}:{PORT_WIKI}", *options_web]
        self.web = Processus("wikiweb", argv, racine, os.path.join(racine, "wikiweb.log"))
        if not attendre_port(PORT_WEB, processus=self.web):
            raise AssertionError("wikiweb n'écoute pas :\n" + self.web.sortie()[-2000:])

    def arreter(self):
        for p in (self.web, self.wiki):
            if p is not None:
                p.arreter()


def nouveau_navigateur(profil):
    """A headless Chromium with an empty profile, nothing fetched in the background."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    os.makedirs(profil, exist_ok=True)
    options = webdriver.ChromeOptions()
    options.binary_location = trouver_programme("WIKI_CHROMIUM", "chromium", "chromium-browser")
    for drapeau in DRAPEAUX_CHROMIUM:
        options.add_argument(drapeau)
    options.add_argument(f"--user-data-dir={profil}")
    # Chromium refuses to run as root with its sandbox; a normal user keeps it.
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    service = Service(trouver_programme("WIKI_CHROMEDRIVER", "chromedriver"),
                      log_path=os.path.join(profil, "chromedriver.log"))
    navigateur = webdriver.Chrome(service=service, options=options)
    navigateur.set_page_load_timeout(20)
    return navigateur


class Reponse:
    def __init__(self, statut, entetes, corps):
        self.statut = statut
        self.entetes = entetes
        self.corps = corps

    def entete(self, nom):
        for cle, valeur in self.entetes:
            if cle.lower() == nom.lower():
                return valeur
        return None

    def __repr__(self):
        return f"<{self.statut} {self.entetes} {self.corps[:300]!r}>"


def requete(methode, chemin, corps=None, entetes=None, delai=10):
    """One raw HTTP request to wikiweb, the path sent exactly as given (no normalisation,
    unlike a browser)."""
    connexion = http.client.HTTPConnection(HOTE, PORT_WEB, timeout=delai)
    try:
        connexion.putrequest(methode, chemin, skip_accept_encoding=True)
        entetes = dict(entetes or {})
        if corps is not None:
            if isinstance(corps, dict):
                corps = urllib.parse.urlencode(corps)
                entetes.setdefault("Content-Type", "application/x-www-form-urlencoded")
            corps = corps.encode() if isinstance(corps, str) else corps
            entetes["Content-Length"] = str(len(corps))
        for cle, valeur in entetes.items():
            connexion.putheader(cle, valeur)
        connexion.endheaders(corps)
        r = connexion.getresponse()
        return Reponse(r.status, r.getheaders(), r.read().decode("utf-8", "replace"))
    finally:
        connexion.close()


class TestWeb(unittest.TestCase):
    """A test with its servers started and browsers on demand (`self.navigateur()`)."""

    # Options given to wikiweb by the tests of a class, and lines added to the wiki
    # server's `parametres` ("delai_inactivite=3\n").
    options_web = ()
    parametres_wiki = ""

    def __init__(self, nom="runTest"):
        super().__init__(nom)
        # A failure saves the browsers' pages before the cleanups close them.
        methode = getattr(type(self), nom, None)
        if methode is None:
            return

        @functools.wraps(methode)
        def garde(instance, *args, **kwargs):
            try:
                return methode(instance, *args, **kwargs)
            except unittest.SkipTest:
                raise
            except BaseException:
                instance._garder_traces()
                raise

        setattr(self, nom, types.MethodType(garde, self))

    def setUp(self):
        absent = programmes_absents()
        if absent:
            if en_ci() and "wikiweb" not in absent:
                self.fail(absent)
            self.skipTest(absent)
        self.repertoire = tempfile.mkdtemp(prefix="wikiweb-test.")
        self.echec = False
        self.navigateurs = []
        self.serveurs = Serveurs(self.repertoire, self.options_web, self.parametres_wiki)
        self.addCleanup(self._nettoyer)

    def navigateur(self):
        profil = tempfile.mkdtemp(prefix=f"profil{len(self.navigateurs)}.", dir=self.repertoire)
        n = nouveau_navigateur(profil)
        self.navigateurs.append(n)
        return n

    def capturer(self, v, nom):
        """Captures the page at a phone's width and a wide one into the directory that
        WIKI_CAPTURES names (nothing without it)."""
        captures = os.environ.get("WIKI_CAPTURES")
        if not captures:
            return
        os.makedirs(captures, exist_ok=True)
        for largeur, hauteur, suffixe in ((390, 844, "telephone"), (1100, 760, "large")):
            v.n.set_window_size(largeur, hauteur)
            v.n.save_screenshot(os.path.join(captures, f"{nom}-{suffixe}.png"))

    def _garder_traces(self):
        self.echec = True
        for i, n in enumerate(self.navigateurs):
            chemin = os.path.join(self.repertoire, f"echec-{self._testMethodName}-{i}.png")
            try:
                n.save_screenshot(chemin)
                print(f"\ncapture de la dernière page ({n.current_url}) : {chemin}", flush=True)
            except Exception as erreur:  # the browser itself may be what failed
                print(f"\npas de capture du navigateur {i} : {erreur}", flush=True)
        print(f"consoles : {self.serveurs.wiki.journal} {self.serveurs.web.journal}", flush=True)
        print("wikiweb (fin) :\n" + self.serveurs.web.sortie()[-1500:], flush=True)

    def _nettoyer(self):
        for n in self.navigateurs:
            try:
                n.quit()
            except Exception:
                pass
        # The programs must have lived through the test, without a sanitizer's report.
        fautes = []
        for p in (self.serveurs.wiki, self.serveurs.web):
            if p.p.poll() is not None:
                fautes.append(f"{p.nom} s'est arrêté pendant le test (statut {p.p.returncode})")
            for rapport in RAPPORTS_DE_FAUTE:
                if rapport in p.sortie():
                    fautes.append(f"{p.nom} : rapport {rapport!r}")
        self.serveurs.arreter()
        if fautes:
            self.echec = True
            print(f"répertoire du test gardé : {self.repertoire}", flush=True)
            raise AssertionError("; ".join(fautes) + f"\nconsoles : {self.serveurs.web.journal}")
        if self.echec:
            print(f"répertoire du test gardé : {self.repertoire}", flush=True)
        else:
            shutil.rmtree(self.repertoire, ignore_errors=True)


def _entrer_dans_l_espace():
    """Inside the new namespaces: the loopback up, and nothing else there."""
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    liens = subprocess.run(["ip", "-o", "link", "show"], check=True, capture_output=True,
                           text=True).stdout
    autres = [l for l in liens.splitlines() if ": lo:" not in l]
    if autres:
        sys.exit("refus : cet espace de noms a une autre interface que lo\n" + "\n".join(autres))


def _options_unshare():
    """New network and IPC namespaces (and a user namespace for a normal user), and a PID
    namespace whose first process is the test: however the test ends, even killed, the
    kernel ends every program it started."""
    options = ["-n", "-i", "-p", "-f", "--kill-child"]
    return options if os.geteuid() == 0 else ["-r", *options]


def _mourir_avec_le_parent():
    """In the child before exec: killed when the test's main process dies."""
    import ctypes
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, 9)


def isoler():
    """Runs the calling script again in new namespaces, unless it already is there."""
    if os.environ.get(_VARIABLE_ISOLE) == "1":
        _entrer_dans_l_espace()
        return
    env = dict(os.environ, **{_VARIABLE_ISOLE: "1"})
    sys.exit(subprocess.run(["unshare", *_options_unshare(), sys.executable, *sys.argv],
                            env=env, preexec_fn=_mourir_avec_le_parent).returncode)


def _identifiants(suite):
    for t in suite:
        if isinstance(t, unittest.TestSuite):
            yield from _identifiants(t)
        else:
            yield t.id().split(".", 1)[1]


def lancer():
    """The main program of a test file: each test in namespaces of its own."""
    module = sys.modules["__main__"]
    chargeur = unittest.TestLoader()
    if os.environ.get(_VARIABLE_ISOLE) == "1":
        _entrer_dans_l_espace()
        suite = chargeur.loadTestsFromNames(sys.argv[1:], module)
        resultat = unittest.TextTestRunner(verbosity=2, stream=sys.stdout).run(suite)
        if not resultat.wasSuccessful():
            sys.exit(1)
        sys.exit(CODE_IGNORE if resultat.skipped and resultat.testsRun == len(resultat.skipped) else 0)

    absent = programmes_absents()
    if absent:
        if en_ci() and "wikiweb" not in absent:
            print(f"ÉCHEC : {absent} (CI=true)", flush=True)
            sys.exit(1)
        print(f"tests ignorés : {absent}", flush=True)
        sys.exit(CODE_IGNORE)

    noms = sys.argv[1:] or list(_identifiants(chargeur.loadTestsFromModule(module)))
    env = dict(os.environ, **{_VARIABLE_ISOLE: "1"})
    echecs = []
    debut = time.monotonic()
    for nom in noms:
        print(f"=== {nom}", flush=True)
        code = subprocess.run(["unshare", *_options_unshare(), sys.executable, sys.argv[0], nom],
                              env=env, preexec_fn=_mourir_avec_le_parent).returncode
        if code not in (0, CODE_IGNORE):
            echecs.append(nom)
    print(f"{len(noms)} tests en {time.monotonic() - debut:.1f} s ; échecs : {echecs or 'aucun'}",
          flush=True)
    sys.exit(1 if echecs else 0)
