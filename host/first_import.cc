/*
 * Holds back meters that depend on a guide not yet imported. The constructor records the download
 * meters and holds the others of the same plug-ins; Update, called after each round, polls the
 * downloads and releases the held meters together.
 */
#include "host/first_import.h"

#include <algorithm>
#include <string>

namespace host {

FirstImportHold::FirstImportHold(MeterRunner& runner, bool guide_empty) : runner_(runner) {
  if (!guide_empty) return;
  std::vector<std::string> plugins;
  for (size_t i = 0; i < runner.size(); ++i) {
    if (runner.definition(i).function != "Download") continue;
    downloads_.push_back(i);
    plugins.push_back(runner.definition(i).plugin);
  }
  for (size_t i = 0; i < runner.size(); ++i) {
    const MeterDefinition& meter = runner.definition(i);
    if (meter.function == "Download") continue;
    if (std::find(plugins.begin(), plugins.end(), meter.plugin) == plugins.end()) continue;
    runner.SetHeld(i, true);
    held_.push_back(i);
  }
}

bool FirstImportHold::Update() {
  // Nothing was held, or the release has already happened, so true is returned at most once.
  if (held_.empty()) return false;
  bool pending = false;
  for (size_t index : downloads_) {
    // A meter not yet called has given no answer, so it counts as pending too.
    if (!runner_.called(index) || runner_.text(index) == kDownloadPendingText) {
      runner_.CallBy(index, MeterRunner::NowMs() + 1000);
      pending = true;
    }
  }
  if (pending) return false;
  for (size_t index : held_) runner_.SetHeld(index, false);
  held_.clear();
  return true;
}

}  // namespace host
