#!/usr/bin/python3
"""Takes the README's screenshot of an article page: a wiki server and wikiweb in new
namespaces, an article written in Markdown, the page captured by headless Chromium.

    tests/web/capture_article.py [IMAGE]      (default docs/images/article.png)

WIKI_MAIN and WIKI_WIKIWEB name the programs (default: those of build/release).
"""
import os
import shutil
import sys
import tempfile

import harnais
from visiteur import Visiteur

RACINE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

ARTICLE = """# Réunion du lundi

Ordre du jour de la réunion d'équipe, **salle 2**, à *14 h*.

1. Le point sur le réseau du bâtiment B
2. Les sauvegardes du serveur (`enregistrer` chaque soir)
3. Questions diverses

> Pensez à relire les notes de la semaine dernière avant de venir.

Les comptes rendus précédents sont dans la catégorie [réunions](/wiki/root/equipe).
"""


def main():
    image = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                            os.path.join(RACINE, "docs", "images", "article.png"))
    os.environ.setdefault("WIKI_MAIN", os.path.join(RACINE, "build/release/server/main"))
    os.environ.setdefault("WIKI_WIKIWEB", os.path.join(RACINE, "build/release/web/wikiweb"))
    harnais.isoler()
    repertoire = tempfile.mkdtemp(prefix="wikiweb-capture.")
    serveurs = harnais.Serveurs(repertoire)
    navigateurs = []
    try:
        bob = Visiteur(harnais.nouveau_navigateur(os.path.join(repertoire, "profil-bob")))
        navigateurs.append(bob.n)
        bob.inscrire("bob", "mdp-bob")
        v = Visiteur(harnais.nouveau_navigateur(os.path.join(repertoire, "profil-alice")))
        navigateurs.append(v.n)
        v.inscrire("alice", "mdp-alice")
        v.aller("/wiki/root")
        v.creer_categorie("equipe")
        v.aller("/wiki/root/equipe")
        v.creer_article("reunion-lundi", ARTICLE)
        v.creer_article("notes-semaine", "Notes de la semaine.")
        bob.envoyer_message("alice", "je serai là à 14 h")
        v.aller("/wiki/root/equipe/reunion-lundi")
        v.attendre(lambda n: v.messages_directs())
        os.makedirs(os.path.dirname(image), exist_ok=True)
        v.n.set_window_size(1100, 760)
        v.n.save_screenshot(image)
        print(f"capture : {image}")
    finally:
        for n in navigateurs:
            n.quit()
        serveurs.arreter()
        shutil.rmtree(repertoire, ignore_errors=True)


if __name__ == "__main__":
    main()
