// Administration: save, reboot, crash.
#include "wiki.h"

void Wiki::crash() {}
void Wiki::reboot() {}
void Wiki::enregistrer(int) {}
