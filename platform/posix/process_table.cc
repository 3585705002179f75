#include "platform/posix/posix_services.h"

namespace platform {
namespace {

// Placeholder until the process watch lands: no table, nothing starts.
class PosixProcessTableImpl final : public ProcessTable {
 public:
  std::vector<ProcessEntry> List() override { return {}; }
  std::optional<int64_t> Spawn(const SpawnRequest&) override { return std::nullopt; }
  bool HasExited(int64_t) override { return true; }
  int Wait(int64_t) override { return -1; }
};

}  // namespace

ProcessTable& PosixProcessTable() {
  static PosixProcessTableImpl* table = new PosixProcessTableImpl;
  return *table;
}

}  // namespace platform
