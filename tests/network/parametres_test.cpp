/*
 * Checks how the settings are read from the file `parametres` in the working directory, with the
 * file absent, well formed, or holding one bad line. Each test writes the file it needs through
 * the fixture, then calls Parametres::charger, which reads it afresh and returns the values.
 * Problems do not stop the loading: they show only as text on standard output, while the setting
 * concerned keeps its default.
 */
#include "network/parametres.h"

#include "tests/harness/repertoiretest.h"

namespace {

using ParametresFichier = wikitest::RepertoireTest;

// Several of these defaults are also spelled out in the messages expected further down, so
// changing one means changing both places.
TEST_F(ParametresFichier, MissingFileGivesTheDefaults) {
  const Parametres p = Parametres::charger();
  EXPECT_EQ(p.adresseDiffusion, "10.0.2.255");
  EXPECT_EQ(p.delaiInactivite, 900);
  // 64 × 1024 × 1024.
  EXPECT_EQ(p.tailleMaxArticle, 67108864);
  EXPECT_TRUE(p.traceEnvois);
  EXPECT_EQ(p.revisionsMax, 0);
  EXPECT_EQ(p.modificationsJours, 90);
  EXPECT_EQ(p.connexionsMax, 100);
  EXPECT_EQ(p.droitsDefaut, "111111111");
  EXPECT_EQ(p.sauvegardeHeures, 24);
  EXPECT_EQ(p.sauvegardesMax, 7);
}

// Spaces around a key, around the equals sign and at the end of a line are dropped, as
// adresse_diffusion and trace_envois show. The values differ from the defaults, so a key that was
// not read would be noticed.
TEST_F(ParametresFichier, KeysAreReadAndCommentsSkipped) {
  ecrire("parametres",
         "# réglages\n\nadresse_diffusion = 127.255.255.255\ndelai_inactivite=5\n"
         "taille_max_article=1000\nrevisions_max=25\nmodifications_jours=7\n trace_envois = non \n"
         "recherche_lot=20\nrecherche_pause_ms=15\nconnexions_max=10000\ndroits_defaut=111111100\n"
         "sauvegarde_heures=0.5\nsauvegardes_max=30\n");
  const Parametres p = Parametres::charger();
  // The highest value accepted; 10001 is among the bad lines below.
  EXPECT_EQ(p.connexionsMax, 10000);
  EXPECT_EQ(p.droitsDefaut, "111111100");
  // Hours may have a fraction. 0.5 is exact in binary, so comparing for equality holds.
  EXPECT_EQ(p.sauvegardeHeures, 0.5);
  EXPECT_EQ(p.sauvegardesMax, 30);
  EXPECT_EQ(p.rechercheLot, 20);
  EXPECT_EQ(p.recherchePause, 15);
  EXPECT_EQ(p.revisionsMax, 25);
  EXPECT_EQ(p.modificationsJours, 7);
  EXPECT_EQ(p.adresseDiffusion, "127.255.255.255");
  EXPECT_EQ(p.delaiInactivite, 5);
  EXPECT_EQ(p.tailleMaxArticle, 1000);
  EXPECT_FALSE(p.traceEnvois);
  ecrire("parametres", "trace_envois=oui\n");
  // The file is read again at each call: the same process saw "non" just before.
  EXPECT_TRUE(Parametres::charger().traceEnvois);
}

// Each case is a file of one line with the exact output it must cause, final newline included, so
// an extra or a missing message fails too.
TEST_F(ParametresFichier, BadLinesAreReportedAndTheDefaultKept) {
  struct Cas {
    const char* ligne;
    const char* message;
  };
  // Many cases sit just past a limit: connexions_max at 0 and 10001, droits_defaut with eight
  // characters and then nine of which one is not a digit, sauvegarde_heures at 8761, one more than
  // 365 × 24. Others concern the form: "Non" fails because case counts, and 1e3 because an
  // exponent is not accepted although a decimal point is. Unknown keys and lines without an equals
  // sign have messages of their own, which name no default.
  const Cas cas[] = {
      {"adresse_diffusion=pas.une.adresse\n",
       "Valeur invalide pour le paramètre adresse_diffusion dans le fichier parametres, la valeur "
       "par défaut 10.0.2.255 est utilisée.\n"},
      {"delai_inactivite=12x\n",
       "Valeur invalide pour le paramètre delai_inactivite dans le fichier parametres, la valeur "
       "par "
       "défaut 900 est utilisée.\n"},
      {"delai_inactivite=-3\n",
       "Valeur invalide pour le paramètre delai_inactivite dans le fichier parametres, la valeur "
       "par "
       "défaut 900 est utilisée.\n"},
      {"trace_envois=Non\n",
       "Valeur invalide pour le paramètre trace_envois dans le fichier parametres, la valeur "
       "par défaut oui est utilisée.\n"},
      {"trace_envois=\n",
       "Valeur invalide pour le paramètre trace_envois dans le fichier parametres, la valeur "
       "par défaut oui est utilisée.\n"},
      {"revisions_max=-1\n",
       "Valeur invalide pour le paramètre revisions_max dans le fichier parametres, la valeur "
       "par défaut 0 est utilisée.\n"},
      {"modifications_jours=0\n",
       "Valeur invalide pour le paramètre modifications_jours dans le fichier parametres, la "
       "valeur par défaut 90 est utilisée.\n"},
      {"recherche_lot=0\n",
       "Valeur invalide pour le paramètre recherche_lot dans le fichier parametres, la valeur "
       "par défaut 1000 est utilisée.\n"},
      {"connexions_max=0\n",
       "Valeur invalide pour le paramètre connexions_max dans le fichier parametres, la valeur "
       "par défaut 100 est utilisée.\n"},
      {"connexions_max=10001\n",
       "Valeur invalide pour le paramètre connexions_max dans le fichier parametres, la valeur "
       "par défaut 100 est utilisée.\n"},
      {"droits_defaut=11111110\n",
       "Valeur invalide pour le paramètre droits_defaut dans le fichier parametres, la valeur "
       "par défaut 111111111 est utilisée.\n"},
      {"droits_defaut=11111110x\n",
       "Valeur invalide pour le paramètre droits_defaut dans le fichier parametres, la valeur "
       "par défaut 111111111 est utilisée.\n"},
      {"sauvegarde_heures=-1\n",
       "Valeur invalide pour le paramètre sauvegarde_heures dans le fichier parametres, la "
       "valeur par défaut 24 est utilisée.\n"},
      {"sauvegarde_heures=1e3\n",
       "Valeur invalide pour le paramètre sauvegarde_heures dans le fichier parametres, la "
       "valeur par défaut 24 est utilisée.\n"},
      {"sauvegarde_heures=8761\n",
       "Valeur invalide pour le paramètre sauvegarde_heures dans le fichier parametres, la "
       "valeur par défaut 24 est utilisée.\n"},
      {"sauvegardes_max=0\n",
       "Valeur invalide pour le paramètre sauvegardes_max dans le fichier parametres, la valeur "
       "par défaut 7 est utilisée.\n"},
      {"couleur=bleu\n", "Paramètre inconnu dans le fichier parametres, il est ignoré : couleur\n"},
      {"sans egal\n", "Ligne invalide dans le fichier parametres, elle est ignorée : sans egal\n"},
  };
  for (const auto& c : cas) {
    ecrire("parametres", c.ligne);
    // The capture has to start before the loading, which is when the messages are written, and
    // must be ended by GetCapturedStdout before the next turn, as GoogleTest allows one capture of
    // a stream at a time.
    testing::internal::CaptureStdout();
    const Parametres p = Parametres::charger();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message) << c.ligne;
    // Whatever the bad line was, these settings must hold their defaults, so an error on one key
    // does not spill over onto another.
    EXPECT_EQ(p.adresseDiffusion, "10.0.2.255");
    EXPECT_EQ(p.delaiInactivite, 900);
    EXPECT_TRUE(p.traceEnvois);
    EXPECT_EQ(p.connexionsMax, 100);
    EXPECT_EQ(p.droitsDefaut, "111111111");
    EXPECT_EQ(p.sauvegardeHeures, 24);
    EXPECT_EQ(p.sauvegardesMax, 7);
  }
}

}  // namespace
