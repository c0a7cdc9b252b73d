#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build and test the project (as root), or
# says clearly what is missing (otherwise). Exit status 1 when something is missing.
set -euo pipefail

paquets=(cmake g++ make libgtest-dev libbenchmark-dev libedit-dev pkg-config iproute2 util-linux
         clang libclang-rt-14-dev
         clang-format clang-tidy)  # the layout check and the static analysis of scripts/test.sh
# wiki.db (durable changes, history, search with FTS5): SQLite; revision texts compressed
# with zlib; unified diffs of revisions by dtl.
paquets+=(libsqlite3-dev zlib1g-dev libdtl-dev)
# wikiweb: Boost.Beast and Asio (with Boost.System), TLS through OpenSSL, Markdown parsed by
# md4c (its events written out by web/markdown.cpp).
paquets+=(libboost-dev libboost-system-dev libssl-dev libmd4c-dev)
# The browser tests: a headless Chromium driven by chromedriver through Selenium, with
# Debian's Python that has the module.
paquets+=(chromium chromium-driver python3 python3-selenium)
manquants=()
for p in "${paquets[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || manquants+=("$p")
done
[ ${#manquants[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
  echo "Installation des paquets manquants : ${manquants[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${manquants[@]}"
else
  echo "Paquets manquants : ${manquants[*]}" >&2
  echo "Installez-les (en root : apt-get install ${manquants[*]}) puis relancez." >&2
  exit 1
fi
