// The TV guide's show and progress meters wait for the first import into an empty guide
// database: before it they would show placeholder texts (a progress meter counts the minutes
// from day 0). Only when a download meter of the same plug-in runs beside them; a database that
// holds shows already serves them while a new guide is fetched.
#ifndef HOST_FIRST_IMPORT_H_
#define HOST_FIRST_IMPORT_H_

#include <vector>

#include "host/runner/meter_runner.h"

namespace host {

inline constexpr char kDownloadPendingText[] = "Bin am laden. Bitte warten....";

class FirstImportHold {
 public:
  // With guide_empty, holds the other meters of every plug-in that has a Download meter in the
  // runner.
  FirstImportHold(MeterRunner& runner, bool guide_empty);
  // Call after each round: releases the held meters once every download meter has answered
  // with something other than the pending text, and until then calls the pending download
  // meters every second, so the end of the grabber is seen soon. True in the round that
  // released them.
  bool Update();

 private:
  MeterRunner& runner_;
  std::vector<size_t> downloads_;
  std::vector<size_t> held_;
};

}  // namespace host

#endif  // HOST_FIRST_IMPORT_H_
