// wikiweb: the web front end of the wiki.
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "protocol/protocole.h"
#include "web/application.h"
#include "web/jetons.h"
#include "web/options.h"
#include "web/serveurweb.h"

namespace {

// Each session holds a descriptor to the wiki server besides its browser's: take all the
// descriptors the system allows.
void leverLimiteDescripteurs() {
  rlimit limite{};
  // Raises the soft limit to the hard one, which needs no privilege. If either call fails the
  // program simply goes on with the limit it had.
  if (getrlimit(RLIMIT_NOFILE, &limite) == 0 && limite.rlim_cur < limite.rlim_max) {
    limite.rlim_cur = limite.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limite);
  }
}

// The key of the forms' tokens from `chemin`: false, with one sentence, when it cannot be
// read or is too short to be a secret.
bool lireSecret(const std::string& chemin, std::string* cle) {
  std::ifstream fichier(chemin, std::ios::binary);
  std::string octets((std::istreambuf_iterator<char>(fichier)), std::istreambuf_iterator<char>());
  // A file that did not open has its fail bit set without end of file; the key is emptied so that
  // the length test below reports it too.
  if (!fichier.good() && !fichier.eof()) octets.clear();
  if (octets.size() < CleJetons::kTailleMin) {
    std::cerr << "wikiweb : " << chemin << " : illisible, ou moins de " << CleJetons::kTailleMin
              << " octets (une clé secrète, par exemple head -c 32 /dev/urandom)" << std::endl;
    return false;
  }
  *cle = std::move(octets);
  return true;
}

// The guest account's password: the first line of `chemin` (never shown, never logged);
// false, with one sentence, when it cannot be read or is empty.
bool lireMotDePasseInvite(const std::string& chemin, std::string* motDePasse) {
  std::ifstream fichier(chemin, std::ios::binary);
  std::string ligne;
  // A last line without a line end is still read; an empty file makes getline fail and is refused
  // below.
  if (!fichier || !std::getline(fichier, ligne)) ligne.clear();
  // getline removes only "\n", so a file with "\r\n" line ends would otherwise add a "\r" to the
  // password and change its digest.
  if (!ligne.empty() && ligne.back() == '\r') ligne.pop_back();
  if (ligne.empty()) {
    std::cerr << "wikiweb : " << chemin
              << " : illisible ou vide (le mot de passe du compte invité, sur sa première ligne)"
              << std::endl;
    return false;
  }
  *motDePasse = std::move(ligne);
  return true;
}

}  // namespace

// Exit codes: 2 for wrong options, 1 when a secret file is refused or an exception is caught, 0
// after the help or a normal stop.
int main(int argc, char** argv) {
  std::string erreur;
  const auto options = lireOptionsWeb(argc, argv, &erreur);
  if (!options) {
    std::cerr << "wikiweb : " << erreur << "\n" << kUsageWeb << std::flush;
    return 2;
  }
  if (options->aide) {
    std::cout << kUsageWeb << std::flush;
    return 0;
  }
  // Writing to a connection the other side has closed would otherwise end the whole process;
  // ignored, the signal becomes an ordinary write error.
  std::signal(SIGPIPE, SIG_IGN);
  leverLimiteDescripteurs();
  try {
    const unsigned materiel = std::thread::hardware_concurrency();
    // hardware_concurrency may answer 0 when it does not know, so at least one thread is used.
    const std::size_t nombreFils =
        options->fils > 0 ? static_cast<std::size_t>(options->fils) : std::max(1u, materiel);
    // One event loop per thread, each run by one thread only.
    std::vector<std::unique_ptr<asio::io_context>> boucles;
    // Plain pointers for the server; boucles owns the loops. It is declared before the application
    // and the server, so the loops are destroyed after them.
    std::vector<asio::io_context*> pointeurs;
    for (std::size_t i = 0; i < nombreFils; ++i) {
      boucles.push_back(std::make_unique<asio::io_context>(1));
      pointeurs.push_back(boucles.back().get());
    }
    asio::io_context& io = *boucles.front();
    // Stays null without a certificate, and the server then receives a null pointer. Declared
    // before the server, the context outlives it.
    std::unique_ptr<asio::ssl::context> tls;
    if (!options->certificat.empty()) {
      tls = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
      // With these versions off, TLS 1.2 is the oldest that can be negotiated.
      tls->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                       asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                       asio::ssl::context::no_tlsv1_1);
      tls->use_certificate_chain_file(options->certificat);
      tls->use_private_key_file(options->cle, asio::ssl::context::pem);
    }
    Reglages reglages;
    if (!options->secret.empty() && !lireSecret(options->secret, &reglages.cleJetons)) return 1;
    if (!options->invite.empty()) {
      std::string motDePasse;
      if (!lireMotDePasseInvite(options->motDePasseInvite, &motDePasse)) return 1;
      reglages.invite = options->invite;
      // The settings keep the digest, not the password itself.
      reglages.digestInvite = protocole::texteDigest(motDePasse);
      std::fill(motDePasse.begin(), motDePasse.end(), '\0');
    }
    reglages.hote = options->hoteServeur;
    reglages.port = options->portServeur;
    reglages.delaiInactivite = std::chrono::minutes(options->delaiMinutes);
    Application application(reglages);
    // Done before any loop runs, with the executor of the first loop, the one the main thread
    // runs.
    if (!reglages.invite.empty()) application.accueillirInvites(io.get_executor());
    // Needs a numeric address: make_address looks up no host name and throws on anything else,
    // which the catch below reports.
    const tcp::endpoint ecoute(asio::ip::make_address(options->adresseEcoute),
                               static_cast<unsigned short>(std::stoi(options->portEcoute)));
    Limites limites;
    limites.connexionsParAdresse = static_cast<std::size_t>(options->parAdresse);
    limites.connexionsParUtilisateur = static_cast<std::size_t>(options->parUtilisateur);
    // (Written as the program writes addresses, to compare with the connections'.)
    if (!options->mandataire.empty())
      limites.mandataire = asio::ip::make_address(options->mandataire).to_string();
    ServeurWeb serveur(pointeurs, application, ecoute, limites, tls.get());
    serveur.demarrer();
    // Waits on the first loop, so the handler runs in the main thread. It holds the server by
    // reference, which stays valid because the server outlives io.run().
    asio::signal_set signaux(io, SIGINT, SIGTERM);
    signaux.async_wait([&serveur](boost::system::error_code, int) { serveur.arreter(); });
    std::cout << "wikiweb : à l'écoute sur " << (tls ? "https://" : "http://")
              << serveur.adresse().address().to_string() << ":" << serveur.adresse().port()
              << "/ (serveur du wiki " << reglages.hote << ":" << reglages.port << ", "
              << nombreFils << " fils"
              << (reglages.invite.empty() ? "" : ", lecture sans compte par " + reglages.invite)
              << ")" << std::endl;
    std::vector<std::thread> fils;
    // Starts at 1 because the main thread runs loop 0 itself: with 4 loops, 3 threads are created.
    for (std::size_t i = 1; i < nombreFils; ++i) {
      fils.emplace_back([&io = *boucles[i]] { io.run(); });
    }
    io.run();
    // Every other loop must have returned before the block ends, since the server, the application
    // and the loops are destroyed there.
    for (auto& f : fils) f.join();
  } catch (const std::exception& e) {
    // Reached, for example, by an unreadable certificate or key file, or a malformed listening
    // address.
    std::cerr << "wikiweb : " << e.what() << std::endl;
    return 1;
  }
  return 0;
}
