#include "common/priorite.h"

#include <sys/resource.h>
#include <unistd.h>

namespace priorite {

namespace {
constexpr int kNiceHaute = -10;
}  // namespace

void demanderPrioriteHaute() {
  // Per thread on Linux: the id is the thread's own.
  (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kNiceHaute);
}

}  // namespace priorite
