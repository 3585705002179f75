/*
 * Lists the system's processes, starts children with a hidden window and optional output files,
 * and reports when they end. Spawn turns an argument list into one command line and keeps the
 * child's process handle under its process id. HasExited and Wait look the child up there, and
 * whichever sees it through removes the entry and closes the handle, so a child can be reaped
 * once. The mutex guards that map alone; listing and environment lookups share no state with it.
 */
#include <windows.h>
// After windows.h:
#include <tlhelp32.h>

#include <map>
#include <mutex>

#include "platform/win32/win32_services.h"

namespace platform {
namespace {

// One argument as the C runtime splits command lines: quoted when it has blanks or quotes,
// backslashes doubled before a quote.
std::string QuotedArgument(const std::string& argument) {
  // An empty argument must be quoted too, or it would vanish from the command line.
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are held back until the next character shows whether they need doubling. One
    // backslash before a quote becomes three and then the quote: two stand for the backslash, the
    // third escapes the quote. Before any other character the count stays as it was.
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');
  quoted += '"';
  return quoted;
}

std::string BaseName(const char* path) {
  std::string name = path;
  const size_t slash = name.find_last_of("\\/");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// A child's output file, created or truncated and inheritable; a relative path is taken from the
// child's working directory and /dev/null is the null device. INVALID_HANDLE_VALUE for none.
HANDLE OpenOutput(const std::string& requested, const std::string& folder) {
  if (requested.empty()) return INVALID_HANDLE_VALUE;
  std::string path = requested == "/dev/null" ? "NUL" : NativePath(requested);
  // A colon or a leading backslash marks a path that does not depend on the child's folder: with
  // folder C:\data, out.txt becomes C:\data\out.txt, while D:\out.txt stays.
  const bool relative = path != "NUL" && path.find(':') == std::string::npos && path[0] != '\\';
  if (relative && !folder.empty()) path = folder + "\\" + path;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

class Win32ProcessTableImpl final : public ProcessTable {
 public:
  ~Win32ProcessTableImpl() override {
    for (auto& [pid, handle] : children_) CloseHandle(handle);
  }

  std::vector<ProcessEntry> List() override {
    std::vector<ProcessEntry> entries;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return entries;
    PROCESSENTRY32 process{};
    // Process32First fails unless the size is set beforehand.
    process.dwSize = sizeof process;
    for (BOOL more = Process32First(snapshot, &process); more;
         more = Process32Next(snapshot, &process)) {
      ProcessEntry entry;
      entry.pid = process.th32ProcessID;
      entry.parent_pid = process.th32ParentProcessID;
      entry.executable_name = BaseName(process.szExeFile);
      entry.command_name = entry.executable_name;
      entry.first_argument = entry.executable_name;
      entries.push_back(std::move(entry));
    }
    CloseHandle(snapshot);
    return entries;
  }

  std::optional<int64_t> Spawn(const SpawnRequest& request) override {
    if (request.argv.empty() || request.argv[0].empty()) return std::nullopt;
    std::string command_line;
    // The text after /C goes in as it stands, because a command interpreter parses it by its own
    // rules and would not undo the C runtime's backslash escapes.
    const bool interpreter_line = request.argv.size() == 3 && request.argv[1] == "/C";
    for (size_t i = 0; i < request.argv.size(); ++i) {
      if (i > 0) command_line += ' ';
      command_line +=
          interpreter_line && i == 2 ? request.argv[i] : QuotedArgument(request.argv[i]);
    }

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    const std::string folder = NativePath(request.working_directory);
    HANDLE error_file = OpenOutput(request.stderr_path, folder);
    HANDLE output_file = OpenOutput(request.stdout_path, folder);
    const bool redirected =
        error_file != INVALID_HANDLE_VALUE || output_file != INVALID_HANDLE_VALUE;
    if (redirected) {
      // The flag covers all standard handles at once, so a stream without a file gets a null
      // handle. Handle inheritance is switched on in CreateProcessA only in this case.
      startup.dwFlags |= STARTF_USESTDHANDLES;
      startup.hStdError = error_file != INVALID_HANDLE_VALUE ? error_file : nullptr;
      startup.hStdOutput = output_file != INVALID_HANDLE_VALUE ? output_file : nullptr;
    }
    PROCESS_INFORMATION info{};
    std::string writable = command_line;  // CreateProcessA may write into it
    const BOOL started =
        CreateProcessA(nullptr, writable.data(), nullptr, nullptr, redirected, CREATE_NO_WINDOW,
                       nullptr, folder.empty() ? nullptr : folder.c_str(), &startup, &info);
    // The child holds its own inherited copies; ours must go whether or not the start succeeded,
    // or the files would stay open in this process.
    if (error_file != INVALID_HANDLE_VALUE) CloseHandle(error_file);
    if (output_file != INVALID_HANDLE_VALUE) CloseHandle(output_file);
    if (!started) return std::nullopt;
    CloseHandle(info.hThread);
    std::lock_guard<std::mutex> lock(mutex_);
    // Keeping the process handle open also keeps Windows from giving the id to another process
    // before the child is reaped.
    children_[info.dwProcessId] = info.hProcess;
    return static_cast<int64_t>(info.dwProcessId);
  }

  // Polls without blocking. An id that is not in the map counts as exited. A true answer for a
  // child reaps it, so a later Wait for that id returns -1 instead of the exit code.
  bool HasExited(int64_t pid) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto child = children_.find(pid);
    if (child == children_.end()) return true;
    if (WaitForSingleObject(child->second, 0) != WAIT_OBJECT_0) return false;
    CloseHandle(child->second);
    children_.erase(child);
    return true;
  }

  int Wait(int64_t pid) override {
    HANDLE handle = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto child = children_.find(pid);
      if (child == children_.end()) return -1;
      handle = child->second;
      // Taken out of the map under the lock, the handle belongs to this call alone, and the
      // endless wait below runs without blocking Spawn or HasExited.
      children_.erase(child);
    }
    WaitForSingleObject(handle, INFINITE);
    DWORD code = 0;
    const bool known = GetExitCodeProcess(handle, &code);
    CloseHandle(handle);
    return known ? static_cast<int>(code) : -1;
  }

  std::optional<std::string> Environment(const std::string& name) override {
    // With no buffer the call returns the length including the terminator, the second call the
    // length without it: for "abc" 4, then 3. A value that grew in between no longer fits and is
    // given up.
    const DWORD size = GetEnvironmentVariableA(name.c_str(), nullptr, 0);
    if (size == 0) return std::nullopt;
    std::string value(size, '\0');
    const DWORD got = GetEnvironmentVariableA(name.c_str(), value.data(), size);
    if (got == 0 || got >= size) return got == 0 ? std::optional<std::string>("") : std::nullopt;
    value.resize(got);
    return value;
  }

  // Here the grabber is watched by its process name (xmltv.exe), which every host sees; the
  // folder lock of SpawnRequest::lock_path is not taken, and no file counts as locked.
  bool IsLocked(const std::string&) override { return false; }

 private:
  std::mutex mutex_;
  std::map<int64_t, HANDLE> children_;  // started and not yet reaped
};

}  // namespace

ProcessTable& Win32ProcessTable() {
  static Win32ProcessTableImpl processes;
  return processes;
}

int64_t CurrentProcessId() { return GetCurrentProcessId(); }

}  // namespace platform
