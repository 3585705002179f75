// The Windows side of the checks on the test process's own children.
#include <windows.h>

#include "platform/win32/win32_services.h"
#include "tests/support/child_processes.h"

namespace testing_support {

// Narrows the system's process list to entries whose parent is the test process, so that unrelated
// processes cannot affect a check. The other members of the table pass straight through to the
// Win32 one, which therefore does the spawning and waiting itself. The free functions further down
// ask the system directly.
std::vector<platform::ProcessEntry> OwnChildrenProcessTable::List() {
  std::vector<platform::ProcessEntry> own;
  for (platform::ProcessEntry& entry : platform::Win32ProcessTable().List()) {
    if (entry.parent_pid == static_cast<int64_t>(GetCurrentProcessId())) {
      own.push_back(std::move(entry));
    }
  }
  return own;
}

std::optional<int64_t> OwnChildrenProcessTable::Spawn(const platform::SpawnRequest& request) {
  return platform::Win32ProcessTable().Spawn(request);
}

bool OwnChildrenProcessTable::HasExited(int64_t pid) {
  return platform::Win32ProcessTable().HasExited(pid);
}

int OwnChildrenProcessTable::Wait(int64_t pid) { return platform::Win32ProcessTable().Wait(pid); }

std::optional<std::string> OwnChildrenProcessTable::Environment(const std::string& name) {
  return platform::Win32ProcessTable().Environment(name);
}

bool OwnChildrenProcessTable::IsLocked(const std::string& path) {
  return platform::Win32ProcessTable().IsLocked(path);
}

platform::LockFault OwnChildrenProcessTable::CheckLock(const std::string& path) {
  return platform::Win32ProcessTable().CheckLock(path);
}

// Windows keeps no zombies: an ended child's handle is closed when it is reaped.
std::vector<int64_t> ZombieChildren() { return {}; }

// Waits without a time limit on a handle of its own, leaving the process table's handling of the
// child alone. It returns false if the process cannot be opened, for instance because its id is no
// longer known.
bool BlockUntilEnded(int64_t pid) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return false;
  const bool ended = WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0;
  CloseHandle(process);
  return ended;
}

// On success the call returns the length without the null; if the buffer is too small, it returns
// the size needed. Only a length below the buffer size is therefore a usable path, and failure
// gives an empty string.
std::string CurrentDirectory() {
  char buffer[MAX_PATH * 4];
  const DWORD length = GetCurrentDirectoryA(sizeof buffer, buffer);
  return length > 0 && length < sizeof buffer ? std::string(buffer, length) : std::string();
}

}  // namespace testing_support
