/*
 * Detaches the calling process or thread from the machine's network with unshare(), then raises
 * the loopback interface, which starts down in a new network namespace. A failure of unshare() or
 * of the interface setup goes through echec(), which ends the process at once.
 */
#include "tests/harness/espaces.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace wikitest {
namespace {

void ecrireFichierProc(const char* chemin, const std::string& contenu) {
  const int fd = ::open(chemin, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  [[maybe_unused]] const auto n = ::write(fd, contenu.data(), contenu.size());
  ::close(fd);
}

[[noreturn]] void echec(const char* quoi) {
  std::perror(quoi);
  std::fprintf(stderr, "tests: impossible d'isoler le réseau du test, arrêt.\n");
  std::_Exit(2);
}

}  // namespace

namespace {

void activerBoucleLocale() {
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) echec("socket");
  ifreq ifr{};
  std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
  if (::ioctl(s, SIOCGIFFLAGS, &ifr) != 0) echec("SIOCGIFFLAGS");
  ifr.ifr_flags |= IFF_UP | IFF_RUNNING;
  if (::ioctl(s, SIOCSIFFLAGS, &ifr) != 0) echec("SIOCSIFFLAGS");
  ::close(s);
}

}  // namespace

void changerDeReseau() {
  if (::unshare(CLONE_NEWNET) != 0) echec("unshare");
  activerBoucleLocale();
}

void entrerDansDesEspacesIsoles() {
  // The ids are read before unshare(): inside a new user namespace that has no map yet, they would
  // read as the overflow ids.
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  int drapeaux = CLONE_NEWNET | CLONE_NEWIPC;
  if (uid != 0) drapeaux |= CLONE_NEWUSER;
  if (::unshare(drapeaux) != 0) echec("unshare");
  if (uid != 0) {
    // An unprivileged process may write gid_map only once setgroups is denied, hence this order.
    ecrireFichierProc("/proc/self/setgroups", "deny");
    ecrireFichierProc("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
    ecrireFichierProc("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
  }
  activerBoucleLocale();
}

}  // namespace wikitest
