#!/usr/bin/env bash
# Follows: what they cost the writers, and the identification that delivers kept notices.
#
#   bench/suivis.sh                    (about 2 minutes with the defaults)
#
# In namespaces of its own (loopback only), for TOURS rounds, two set-ups in turn on fresh
# data directories (bench_donnees --base with 1,100 accounts, trace_envois=non,
# connexions_max=1000):
#   sans: the write mix (bench_charge --mix=ecriture: mkCat and rmCat in root/arbre, then
#         mdArtD on the account's own article in root/ecriture) at CONNEXIONS connections,
#         beside 500 other accounts connected and reading, who follow nothing;
#   avec: the same, with 1,000 accounts following SUIVI (PATH#NAME; root/ecriture#a_u00000
#         by default: the article one connection of the mix edits), 500 of them connected
#         and reading what comes, 500 absent (each edit keeps a notice for each of them in
#         wiki.db). SUIVI=root#ecriture follows every article the mix edits: every third
#         request of the mix is then an edit told to 1,000 followers.
# Then, on the last set-up's server, the identification of an account with 10,000 notices
# waiting (made waiting again before each) beside one with none. Prints the medians and
# the ratios: write mix avec/sans (target >= 0.9), identification 10,000/none (target <= 2).
#
# Settings: DUREE (3), TOURS (3), CONNEXIONS (100), SUIVI, BUILD (build-bench at the top).
source "$(dirname "$0")/isolement.sh"
set -euo pipefail

ICI=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
RACINE=$(dirname "$ICI")
BUILD=${BUILD:-$RACINE/build-bench}
DUREE=${DUREE:-3}
TOURS=${TOURS:-3}
CONNEXIONS=${CONNEXIONS:-100}
SUIVI=${SUIVI:-root/ecriture#a_u00000}

if [[ "${WIKI_BENCH_ISOLE:-}" != 1 ]]; then
  if [[ ! -x "$BUILD/bench/bench_suivis" ]]; then
    cmake -S "$RACINE" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DWIKI_TESTS=OFF >/dev/null
    cmake --build "$BUILD" -j"$(nproc)" --target main bench_charge bench_donnees bench_suivis >/dev/null
  fi
  relancer_isole "$0" "$@"
fi
verifier_isolement

TRAVAIL=$(mktemp -d /tmp/bench-suivis.XXXXXX)
SERVEUR=""
arreter() {
  if [[ -n "$SERVEUR" ]]; then
    local enfants
    enfants=$(pgrep -P "$SERVEUR" || true)
    kill -- -"$SERVEUR" 2>/dev/null || true
    [[ -z "$enfants" ]] || kill $enfants 2>/dev/null || true
    wait "$SERVEUR" 2>/dev/null || true
    # The server process too (it holds the port), not only its supervisor.
    while kill -0 -- -"$SERVEUR" 2>/dev/null; do sleep 0.05; done
  fi
  SERVEUR=""
}
trap 'arreter; rm -rf "$TRAVAIL"' EXIT

demarrer() {
  local dossier=$1
  rm -rf "$dossier"
  "$BUILD/bench/bench_donnees" --dossier="$dossier" --comptes=1100 --base >/dev/null
  printf 'trace_envois=non\nconnexions_max=1000\n' >>"$dossier/parametres"
  cp "$BUILD/server/main" "$dossier/main"
  (cd "$dossier" && exec setsid ./main </dev/null >console 2>&1) &
  SERVEUR=$!
  # Up to the supervisor's countdown, should the port still be held.
  for _ in $(seq 900); do
    grep -q "accessible sur votre" "$dossier/console" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "the server did not start:" >&2
  tail -5 "$dossier/console" >&2
  exit 1
}

valeur() { sed -n "s/.*$2=\([^ ]*\).*/\1/p" <<<"$1"; }
mediane() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

declare -A debits idents
for tour in $(seq "$TOURS"); do
  for cote in sans avec; do
    demarrer "$TRAVAIL/$cote"
    suivre=""
    [[ $cote == avec ]] && suivre="--suivre=$SUIVI"
    "$BUILD/bench/bench_suivis" --mix=suiveurs --debut=100 --nombre=1000 --connectes=500 \
      $suivre --duree=$((DUREE + 4)) >"$TRAVAIL/suiveurs" &
    lecteurs=$!
    for _ in $(seq 600); do
      grep -q pret "$TRAVAIL/suiveurs" && break
      if ! kill -0 "$lecteurs" 2>/dev/null; then cat "$TRAVAIL/suiveurs" >&2; exit 1; fi
      sleep 0.1
    done
    ligne=$("$BUILD/bench/bench_charge" --mix=ecriture --connexions="$CONNEXIONS" --nbcomptes=100 \
      --chemin=root/arbre --droits=root/ecriture --duree="$DUREE" --echauffement=1)
    wait "$lecteurs"
    debits[$cote]+="$(valeur "$ligne" debit) "
    echo "tour $tour $cote: $ligne | $(tail -1 "$TRAVAIL/suiveurs")"
    if [[ $cote == avec && $tour == "$TOURS" ]]; then
      sqlite3 "$TRAVAIL/avec/wiki.db" "PRAGMA busy_timeout=10000;
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000)
        INSERT INTO suivis_avis (date, texte)
        SELECT strftime('%s', 'now'), '99#Suivi : u00000 a modifié root/ecriture/a_u00001.' FROM n;
        INSERT INTO suivis_attente (utilisateur, avis)
        SELECT 'u00001', id FROM suivis_avis ORDER BY id DESC LIMIT 10000;"
      for compte in u00001 u00002 u00001 u00002; do
        ligne=$("$BUILD/bench/bench_suivis" --mix=identification --compte=$compte \
          --base="$TRAVAIL/avec/wiki.db" --fois=20)
        echo "$ligne"
        idents[$compte]+="$(valeur "$ligne" reponse_us) "
      done
    fi
    arreter
  done
done 2>&1

sans=$(tr ' ' '\n' <<<"${debits[sans]}" | grep . | mediane)
avec=$(tr ' ' '\n' <<<"${debits[avec]}" | grep . | mediane)
aucune=$(tr ' ' '\n' <<<"${idents[u00002]}" | grep . | mediane)
dixmille=$(tr ' ' '\n' <<<"${idents[u00001]}" | grep . | mediane)
echo "write mix: without followers $sans req/s, $SUIVI followed by 1,000 (500 connected) $avec req/s, ratio $(awk -v a="$avec" -v s="$sans" 'BEGIN {printf "%.2f", a / s}') (target >= 0.9)"
echo "identification: none waiting $aucune us, 10,000 waiting $dixmille us, ratio $(awk -v a="$dixmille" -v s="$aucune" 'BEGIN {printf "%.2f", a / s}') (target <= 2)"
