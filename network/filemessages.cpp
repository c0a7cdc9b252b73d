#include "network/filemessages.h"

#include <sys/ipc.h>
#include <sys/msg.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/console.h"

namespace {

// The message layout on the queue: the type, then up to 1024 text bytes.
struct Message {
  long type;
  char texte[FileMessages::kTailleMax + 1];
};

// How long a send sleeps between two tries on a full queue.
constexpr timespec kPause{0, 10L * 1000 * 1000};

}  // namespace

long FileMessages::cle() { return static_cast<long>(::ftok("keys", 1)); }

int FileMessages::ouvrir() { return ::msgget(static_cast<key_t>(cle()), IPC_CREAT | 0666); }

bool FileMessages::envoyer(long type, std::string_view texte) {
  const int file = ouvrir();
  if (file < 0) return false;
  Message message;
  message.type = type;
  const std::size_t taille = std::min(texte.size(), kTailleMax);
  std::memcpy(message.texte, texte.data(), taille);
  const auto limite = std::chrono::steady_clock::now() + kAttenteMax;
  for (;;) {
    if (::msgsnd(file, &message, taille, IPC_NOWAIT) == 0) return true;
    if (errno == EINTR) continue;
    if (errno != EAGAIN || std::chrono::steady_clock::now() >= limite) return false;
    ::nanosleep(&kPause, nullptr);
  }
}

void FileMessages::deposer(long type, std::string_view texte) {
  if (!envoyer(type, texte)) console::ligne(kErreurEnvoiFileMessages);
}

bool FileMessages::recevoir(long type, std::string& texte) {
  const int file = ouvrir();
  if (file < 0) return false;
  Message message;
  // MSG_NOERROR: a longer message written by some other program is cut, not left
  // blocking the queue for this type.
  const ssize_t taille = ::msgrcv(file, &message, sizeof message.texte, type, MSG_NOERROR);
  if (taille < 0) return false;
  texte.assign(message.texte, static_cast<std::size_t>(taille));
  return true;
}
