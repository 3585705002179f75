/*
 * Answers platform services from memory: a test fills tables, queues and flags, the code under
 * test calls the interfaces, and the test reads back the recorded boxes, messages, starts and
 * requests. Lookups without an entry return an ordinary "nothing there" result instead of failing
 * the test. The process fake keeps one list behind starting, listing, waiting and lock checks;
 * ended processes stay in it, marked as exited, so their exit codes remain readable. The
 * constructor at the end ties the fakes together, with file times drawn from the same clock the
 * test sets.
 */
#include "platform/fake/fake_platform.h"

#include <algorithm>

#include "common/ascii_text.h"
#include "common/date_time.h"

namespace platform {
namespace {

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The trip through the OLE date and back is what fills the day of week. Fields that cannot be
// converted are stored as given, with the day of week left at its default.
void FakeClock::Set(int year, int month, int day, int hour, int minute, int second) {
  common::SystemTime fields;
  fields.wYear = static_cast<uint16_t>(year);
  fields.wMonth = static_cast<uint16_t>(month);
  fields.wDay = static_cast<uint16_t>(day);
  fields.wHour = static_cast<uint16_t>(hour);
  fields.wMinute = static_cast<uint16_t>(minute);
  fields.wSecond = static_cast<uint16_t>(second);
  const auto value = common::SystemTimeToOleDate(fields);
  now_ = value ? common::OleDateToSystemTime(*value) : fields;
}

// Widening the offset before multiplying keeps the sum in 64 bits. With an offset of 60, Unix
// second 0 becomes 01:00 on 1 January 1970.
std::optional<common::SystemTime> FakeClock::LocalTimeOf(int64_t unix_seconds) {
  if (!zone_offset_minutes_) return std::nullopt;
  return common::UnixSecondsToSystemTime(unix_seconds + int64_t{*zone_offset_minutes_} * 60);
}

void FakeClock::Advance(int64_t seconds) {
  common::SystemTime whole = now_;
  // The milliseconds are set aside during the date arithmetic and put back afterwards, so a move
  // by whole seconds leaves them unchanged.
  whole.wMilliseconds = 0;
  const auto value = common::SystemTimeToOleDate(whole);
  // A current time that has no OLE date leaves the clock where it was.
  if (!value) return;
  const uint16_t milliseconds = now_.wMilliseconds;
  // An OLE date counts in days, so 43200 seconds add 0.5.
  now_ = common::OleDateToSystemTime(*value + static_cast<double>(seconds) / 86400.0);
  now_.wMilliseconds = milliseconds;
}

std::string FakeLocale::MonthName(int month) {
  static const char* kEnglish[] = {"January",   "February", "March",    "April",
                                   "May",       "June",     "July",     "August",
                                   "September", "October",  "November", "December"};
  if (month < 1 || month > 12) return "";
  // A list of fewer than 12 names is ignored as a whole, so the index cannot run past its end.
  if (names.size() >= 12) return names[static_cast<size_t>(month - 1)];
  return kEnglish[month - 1];
}

std::optional<std::string> FakeRegistry::ReadString(std::string_view key_path,
                                                    std::string_view value_name) {
  // Both lookups use lower case, so entries a test puts straight into the map must be lower-cased
  // too or they are not found.
  const auto key = keys.find(common::LowerAscii(key_path));
  if (key == keys.end()) return std::nullopt;
  const auto value = key->second.find(common::LowerAscii(value_name));
  if (value == key->second.end()) return std::nullopt;
  return value->second;
}

bool FakeRegistry::OpenKey(intptr_t root, std::string_view key_path) {
  // A key exists only through its own entry: one that merely appears as the front part of a longer
  // path does not open.
  return root == kHkeyCurrentUser && keys.count(common::LowerAscii(key_path)) > 0;
}

int32_t FakeRegistry::DeleteKey(intptr_t root, std::string_view key_path) {
  if (!OpenKey(root, key_path)) return 2;
  // The trailing backslash limits the match to real subkeys: for software\app, software\app\x
  // blocks the deletion with 5, while software\apple does not.
  const std::string prefix = common::LowerAscii(key_path) + "\\";
  for (const auto& [name, values] : keys) {
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) return 5;
  }
  keys.erase(common::LowerAscii(key_path));
  return 0;
}

void FakeRegistry::SetString(std::string key_path, std::string value_name, std::string value) {
  keys[common::LowerAscii(key_path)][common::LowerAscii(value_name)] = std::move(value);
}

MessageAnswer FakeMessageBoxes::Show(std::string_view text, std::string_view caption,
                                     MessageButtons buttons, MessageIcon icon) {
  // Recorded before an answer is picked, so unanswered boxes show up as well. Queued answers are
  // used up in the order they were added.
  shown_.push_back({std::string(text), std::string(caption), buttons, icon});
  if (!answers_.empty()) {
    const MessageAnswer answer = answers_.front();
    answers_.erase(answers_.begin());
    return answer;
  }
  return buttons == MessageButtons::kYesNo ? MessageAnswer::kNo : MessageAnswer::kOk;
}

// Names must match exactly, including case. A missing module and a missing export both give null.
void* FakeModules::Find(const std::string& name, const std::string& entry) {
  const auto module = modules.find(name);
  if (module == modules.end()) return nullptr;
  const auto address = module->second.find(entry);
  return address == module->second.end() ? nullptr : address->second;
}

intptr_t FakeHostChannel::Send(intptr_t window, uint32_t message, intptr_t wparam,
                               intptr_t lparam) {
  // The handler gets this local copy, not the element in the list, so it stays valid if the
  // handler sends again and the list reallocates.
  const SentHostMessage sent{window, message, wparam, lparam};
  sent_.push_back(sent);
  // Window 0 is answered before the handler is asked, but the message has already been recorded
  // and counts in CountSent.
  if (window == 0) return 0;
  if (handler) return handler(sent);
  const auto answer = answers_.find(message);
  return answer == answers_.end() ? 0 : answer->second;
}

size_t FakeHostChannel::CountSent(uint32_t message) const {
  return static_cast<size_t>(std::count_if(sent_.begin(), sent_.end(),
                                           [&](const auto& m) { return m.message == message; }));
}

std::vector<ProcessEntry> FakeProcessTable::List() {
  std::vector<ProcessEntry> entries;
  for (const Child& child : processes_) {
    if (!child.exited) entries.push_back({child.pid, child.name, child.name, child.name});
  }
  return entries;
}

std::optional<int64_t> FakeProcessTable::Spawn(const SpawnRequest& request) {
  // The one-shot failure is used up first, whatever the lock's state. A refused start takes no pid
  // and is not added to the started list.
  if (fail_next_start_) {
    fail_next_start_ = false;
    return std::nullopt;
  }
  if (!request.lock_path.empty() && CheckLock(request.lock_path) != LockFault::kNone) {
    return std::nullopt;
  }
  started_.push_back(request);
  const int64_t pid = next_pid_++;
  const std::string name = request.argv.empty() ? "" : BaseName(request.argv[0]);
  // A child that finishes at once is entered as exited, so it never appears in List and never
  // holds its lock.
  processes_.push_back({pid, name, children_finish_at_once, 0, request.lock_path});
  // Called once the child is in the table, so the callback can already list it or end it.
  if (on_spawn) on_spawn(request);
  return pid;
}

bool FakeProcessTable::HasExited(int64_t pid) {
  for (const Child& child : processes_) {
    if (child.pid == pid) return child.exited;
  }
  // An unknown pid counts as exited, so a loop polling for the end terminates.
  return true;
}

int FakeProcessTable::Wait(int64_t pid) {
  for (Child& child : processes_) {
    if (child.pid == pid) {
      // Waiting itself ends the child and thereby frees its lock. The code is 0 unless Finish set
      // another beforehand.
      child.exited = true;
      return child.exit_code;
    }
  }
  return -1;
}

std::optional<std::string> FakeProcessTable::Environment(const std::string& name) {
  const auto value = environment.find(name);
  if (value == environment.end()) return std::nullopt;
  return value->second;
}

bool FakeProcessTable::IsLocked(const std::string& path) {
  if (path.empty()) return false;
  if (held_locks_.count(path) > 0) return true;
  for (const Child& child : processes_) {
    // The lock needs no release step: it lapses as soon as the child is marked exited by Wait,
    // Stop or Finish.
    if (!child.exited && child.lock_path == path) return true;
  }
  return false;
}

LockFault FakeProcessTable::CheckLock(const std::string& path) {
  const auto fault = lock_faults.find(path);
  // An entry here overrides the real holders, so even a kNone entry makes a held path look free.
  if (fault != lock_faults.end()) return fault->second;
  return IsLocked(path) ? LockFault::kHeld : LockFault::kNone;
}

int64_t FakeProcessTable::SetRunning(const std::string& name) {
  // Pids come from the counter Spawn uses, so the two never collide.
  const int64_t pid = next_pid_++;
  processes_.push_back({pid, name, false, 0, ""});
  return pid;
}

void FakeProcessTable::Stop(const std::string& name) {
  for (Child& child : processes_) {
    // Ends every process of that name and leaves the exit codes alone.
    if (child.name == name) child.exited = true;
  }
}

void FakeProcessTable::Finish(int64_t pid, int exit_code) {
  for (Child& child : processes_) {
    if (child.pid == pid) {
      child.exited = true;
      child.exit_code = exit_code;
    }
  }
}

HttpResponse FakeHttp::Get(const HttpRequest& request) {
  // Recorded before the lookup, so requests to unreachable addresses are seen too. The address
  // must match exactly.
  requests.push_back(request);
  const auto response = responses.find(request.url);
  if (response == responses.end()) {
    HttpResponse unreachable;
    unreachable.error = HttpError::kUnreachable;
    return unreachable;
  }
  return response->second;
}

FakePlatform::FakePlatform()
    : files(NativeFiles(), clock), platform{clock,     ticks,         locale,  registry, files,
                                            processes, message_boxes, dialogs, host,     http} {}

}  // namespace platform
