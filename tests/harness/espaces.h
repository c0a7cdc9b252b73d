#pragma once

namespace wikitest {

// Moves the calling process into new network and IPC namespaces (with a new user
// namespace first when not root) and brings the loopback interface up. Aborts the
// process when that is impossible: no test may run in the machine's own network.
void entrerDansDesEspacesIsoles();

// Moves the calling thread (and the threads and processes it starts afterwards) into a
// new network namespace with loopback up: a server started then gets a port that no
// earlier connection holds.
void changerDeReseau();

}  // namespace wikitest
