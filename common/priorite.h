#pragma once

// Scheduling of the server's short, latency-bound threads (the console writer, the
// message threads): they wake for a moment's work and should not wait for a core behind
// the threads answering clients when every core is busy.
namespace priorite {

// Asks the scheduler to run the calling thread at nice -10. Without the right to (no
// CAP_SYS_NICE and no RLIMIT_NICE allowing it) the thread keeps its priority; nothing
// else changes either way.
void demanderPrioriteHaute();

}  // namespace priorite
