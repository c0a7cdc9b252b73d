#pragma once

#include "server/wiki.h"

namespace wikitest {

// The server object run inside a test or fuzzing process: crash and reboot would end
// that process, so here they do nothing (the dispatcher's path to them is still taken);
// the connections end with the object. Header only: the fuzz targets, built without the
// test libraries, use it too.
class WikiTest : public Wiki {
 public:
  WikiTest() : Wiki(kPort) {}
  ~WikiTest() override { terminerConnexions(); }
  void crash() override {}
  void reboot() override {}
};

}  // namespace wikitest
