// In-memory services for tests. Each fake does one thing and is driven and read by name.
#ifndef PLATFORM_FAKE_FAKE_PLATFORM_H_
#define PLATFORM_FAKE_FAKE_PLATFORM_H_

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/fake/clocked_file_system.h"
#include "platform/fake/fake_dialogs.h"
#include "platform/modules.h"
#include "platform/platform.h"

namespace platform {

class FakeClock final : public common::Clock {
 public:
  common::SystemTime LocalNow() override { return now_; }
  // The instant moved by the zone offset; nothing until a test sets one.
  std::optional<common::SystemTime> LocalTimeOf(int64_t unix_seconds) override;
  // A zone that is this many minutes east of Greenwich all year.
  void SetZoneOffset(int minutes) { zone_offset_minutes_ = minutes; }
  void Set(const common::SystemTime& now) { now_ = now; }
  // Convenience: a wall time without milliseconds; the day of week is filled.
  void Set(int year, int month, int day, int hour, int minute, int second);
  // Moves the wall time on by whole seconds (negative moves it back).
  void Advance(int64_t seconds);

 private:
  common::SystemTime now_{2026, 12, 2, 22, 20, 30, 20, 0};
  std::optional<int> zone_offset_minutes_;
};

class FakeTicks final : public common::TickCounter {
 public:
  uint64_t NowMs() override { return now_; }
  void Set(uint64_t ms) { now_ = ms; }
  void Advance(uint64_t ms) { now_ += ms; }

 private:
  uint64_t now_ = 1000000;
};

class FakeLocale final : public Locale {
 public:
  std::string MonthName(int month) override;
  // Names 1-12; empty gives the English names.
  std::vector<std::string> names;
};

class FakeRegistry final : public Registry {
 public:
  std::optional<std::string> ReadString(std::string_view key_path,
                                        std::string_view value_name) override;
  bool OpenKey(intptr_t root, std::string_view key_path) override;
  int32_t DeleteKey(intptr_t root, std::string_view key_path) override;
  void SetString(std::string key_path, std::string value_name, std::string value);
  // Lower-cased key path -> lower-cased value name -> value.
  std::map<std::string, std::map<std::string, std::string>> keys;
};

struct ShownMessageBox {
  std::string text;
  std::string caption;
  MessageButtons buttons;
  MessageIcon icon;
};

class FakeMessageBoxes final : public MessageBoxes {
 public:
  MessageAnswer Show(std::string_view text, std::string_view caption, MessageButtons buttons,
                     MessageIcon icon) override;
  // The answer to the next box; later boxes answer OK, or No for a question.
  void AnswerNext(MessageAnswer answer) { answers_.push_back(answer); }
  const std::vector<ShownMessageBox>& shown() const { return shown_; }
  void Clear() { shown_.clear(); }

 private:
  std::vector<ShownMessageBox> shown_;
  std::vector<MessageAnswer> answers_;
};

struct SentHostMessage {
  intptr_t window;
  uint32_t message;
  intptr_t wparam;
  intptr_t lparam;
};

// Modules by file name, each with its exports by name; a module not named here is missing.
class FakeModules final : public Modules {
 public:
  void* Find(const std::string& name, const std::string& entry) override;
  std::map<std::string, std::map<std::string, void*>> modules;
};

class FakeHostChannel final : public HostChannel {
 public:
  void SetCallback(HostCallback callback) override { callback_ = callback; }
  // Answers from the canned table (window 0 answers 0); a registered callback is ignored.
  intptr_t Send(intptr_t window, uint32_t message, intptr_t wparam, intptr_t lparam) override;
  void Answer(uint32_t message, intptr_t answer) { answers_[message] = answer; }
  // Called for each message instead of the table, when set.
  std::function<intptr_t(const SentHostMessage&)> handler;
  const std::vector<SentHostMessage>& sent() const { return sent_; }
  size_t CountSent(uint32_t message) const;
  HostCallback callback() const { return callback_; }

 private:
  HostCallback callback_ = nullptr;
  std::map<uint32_t, intptr_t> answers_;
  std::vector<SentHostMessage> sent_;
};

class FakeProcessTable final : public ProcessTable {
 public:
  std::vector<ProcessEntry> List() override;
  std::optional<int64_t> Spawn(const SpawnRequest& request) override;
  bool HasExited(int64_t pid) override;
  int Wait(int64_t pid) override;
  std::optional<std::string> Environment(const std::string& name) override;
  // Held by a started child with that lock_path until it ends, and by HoldLock.
  bool IsLocked(const std::string& path) override;
  // lock_faults for that path, else kHeld while IsLocked.
  LockFault CheckLock(const std::string& path) override;

  // Another process holds the lock of that file until ReleaseLock.
  void HoldLock(const std::string& path) { held_locks_.insert(path); }
  void ReleaseLock(const std::string& path) { held_locks_.erase(path); }
  // A lock file that cannot be taken for that reason: a start with it fails.
  std::map<std::string, LockFault> lock_faults;
  // A process of that name appears in the table until Finish or Stop.
  int64_t SetRunning(const std::string& name);
  void Stop(const std::string& name);
  // Ends a started child with an exit code.
  void Finish(int64_t pid, int exit_code);
  void FailNextStart() { fail_next_start_ = true; }
  // Run when a child is spawned (for example to write the file a grabber would write).
  std::function<void(const SpawnRequest&)> on_spawn;
  // Children end at once when true (Wait never blocks in a fake).
  bool children_finish_at_once = false;
  // The children's environment; a name without an entry is not set.
  std::map<std::string, std::string> environment;
  const std::vector<SpawnRequest>& started() const { return started_; }

 private:
  struct Child {
    int64_t pid;
    std::string name;
    bool exited;
    int exit_code;
    std::string lock_path;
  };
  std::set<std::string> held_locks_;
  std::vector<Child> processes_;
  std::vector<SpawnRequest> started_;
  int64_t next_pid_ = 4000;
  bool fail_next_start_ = false;
};

// Canned HTTP answers by address; an address without one is unreachable.
class FakeHttp final : public Http {
 public:
  HttpResponse Get(const HttpRequest& request) override;
  std::map<std::string, HttpResponse> responses;
  std::vector<HttpRequest> requests;
};

// Every fake, with the real file system (tests use a TempDir) whose file times follow the clock.
struct FakePlatform {
  FakeClock clock;
  ClockedFileSystem files;
  FakeTicks ticks;
  FakeLocale locale;
  FakeRegistry registry;
  FakeProcessTable processes;
  FakeMessageBoxes message_boxes;
  FakeDialogs dialogs;
  FakeHostChannel host;
  FakeHttp http;
  Platform platform;

  FakePlatform();
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;
};

}  // namespace platform

#endif  // PLATFORM_FAKE_FAKE_PLATFORM_H_
