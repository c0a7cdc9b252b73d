#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

// Console line of a message that could not be queued.
inline constexpr std::string_view kErreurEnvoiFileMessages =
    "erreur d'envoie dans la file de message";

// The System V message queue that carries texts to the users' message threads.
//
// One queue for the whole server: its key is ftok("keys", 1), and -1 when the file
// "keys" is missing (the same everywhere, so senders and receivers still meet). It is
// opened, and created when missing, with permissions 0666 at every use, and never
// removed. A message is typed with the recipient's message key and holds only its text's
// bytes (at most 1023; a longer text is cut), without terminator.
//
// Thread safe: any number of senders and receivers.
class FileMessages {
 public:
  static constexpr std::size_t kTailleMax = 1023;
  // The longest a send waits for room on a full queue.
  static constexpr std::chrono::milliseconds kAttenteMax{3000};

  // The queue's IPC key.
  static long cle();

  // Queues `texte` (cut to kTailleMax bytes) under the type `type` (positive). Waits at
  // most kAttenteMax while the queue is full. False when the queue cannot be opened,
  // stays full or refuses the message (errno tells; EAGAIN when it stayed full).
  static bool envoyer(long type, std::string_view texte);
  // The same for a delivery nobody waits on: a message that cannot be queued is lost
  // and the console says `kErreurEnvoiFileMessages`.
  static void deposer(long type, std::string_view texte);

  // Waits for the first message of type `type` and takes it into `texte`. False, with
  // errno set and `texte` untouched, when the queue cannot be opened or the wait failed;
  // EINTR when a signal (installed without SA_RESTART) interrupted it, so a waiting
  // thread can be woken.
  static bool recevoir(long type, std::string& texte);

 private:
  static int ouvrir();
};
