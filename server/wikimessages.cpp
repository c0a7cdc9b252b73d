// User messaging: message threads and code 22.
#include "wiki.h"

void Wiki::demarrerThreadMessages(int) {}
void Wiki::arreterThreadMessages(int) {}
void* Wiki::startThreadMessages(void*) { return nullptr; }
void Wiki::verifierMessage(int) {}
void Wiki::envoyerMessageA(int, const char*) {}
