"""A user's first visit: the root category reached from `/`."""
import harnais


class Parcours(harnais.TestWeb):
    def test_la_racine_s_affiche(self):
        n = self.navigateur()
        n.get(harnais.ADRESSE_WEB + "/")
        self.assertIn("root", n.page_source)


if __name__ == "__main__":
    harnais.lancer()
