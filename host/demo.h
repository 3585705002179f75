// The embedded demo: a host folder with a guide that a stand-in grabber fills, a news site
// served on 127.0.0.1, and one meter of every kind.
#ifndef HOST_DEMO_H_
#define HOST_DEMO_H_

#include <string>

#include "host/commands.h"

namespace host {

struct DemoOptions {
  std::string folder;     // empty: $XDG_DATA_HOME/meterhost-demo
  bool snapshot = false;  // print every meter once the guide is imported, then exit
  int timeout_s = 90;     // how long the snapshot waits for the import
};

int DemoCommand(HostContext context, const DemoOptions& options);

}  // namespace host

#endif  // HOST_DEMO_H_
