#pragma once

namespace wikitest {

// Moves the calling process into new network and IPC namespaces (with a new user
// namespace first when not root) and brings the loopback interface up. Aborts the
// process when that is impossible: no test may run in the machine's own network.
void entrerDansDesEspacesIsoles();

}  // namespace wikitest
