#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>

#include "platform/posix/posix_services.h"
#include "platform/posix/zone_spans.h"

namespace platform {

common::SystemTime SystemTimeOf(const tm& fields) {
  common::SystemTime time;
  time.wYear = static_cast<uint16_t>(fields.tm_year + 1900);
  time.wMonth = static_cast<uint16_t>(fields.tm_mon + 1);
  time.wDayOfWeek = static_cast<uint16_t>(fields.tm_wday);
  time.wDay = static_cast<uint16_t>(fields.tm_mday);
  time.wHour = static_cast<uint16_t>(fields.tm_hour);
  time.wMinute = static_cast<uint16_t>(fields.tm_min);
  // tm allows second 60 for a leap second; it becomes 59.
  time.wSecond = static_cast<uint16_t>(fields.tm_sec > 59 ? 59 : fields.tm_sec);
  return time;
}

namespace {

// What changes with the content of a zone file; the C library reads the file again after a change
// of its device, inode or time of change.
struct ZoneFileStamp {
  int64_t device = 0;
  int64_t inode = 0;
  int64_t size = 0;
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;
  friend bool operator==(const ZoneFileStamp&, const ZoneFileStamp&) = default;
};

// The file the C library reads the zone from under this TZ; nullopt where there is none to be
// found (TZ empty or a rule alone).
std::optional<ZoneFileStamp> ZoneFileStampOf(const char* tz) {
  std::string path;
  if (tz == nullptr) {
    path = "/etc/localtime";
  } else {
    if (*tz == ':') ++tz;
    if (*tz == '\0') return std::nullopt;
    const char* dir = std::getenv("TZDIR");
    path = *tz == '/' ? std::string(tz)
                      : std::string(dir != nullptr && *dir != '\0' ? dir : "/usr/share/zoneinfo") +
                            "/" + tz;
  }
  struct stat file {};
  if (stat(path.c_str(), &file) != 0) return std::nullopt;
  auto ns = [](const timespec& at) { return int64_t{at.tv_sec} * 1000000000 + at.tv_nsec; };
  return ZoneFileStamp{static_cast<int64_t>(file.st_dev), static_cast<int64_t>(file.st_ino),
                       static_cast<int64_t>(file.st_size), ns(file.st_mtim), ns(file.st_ctim)};
}

class PosixClockImpl final : public common::Clock {
 public:
  common::SystemTime LocalNow() override {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    common::SystemTime fields = SystemTimeOf(local);
    fields.wMilliseconds = static_cast<uint16_t>(now.tv_nsec / 1000000);
    return fields;
  }

  std::optional<common::SystemTime> LocalTimeOf(int64_t unix_seconds) override {
    const time_t instant = static_cast<time_t>(unix_seconds);
    std::lock_guard<std::mutex> lock(zone_mutex_);
    NoticeZoneChange();
    return spans_.LocalTimeOf(instant);
  }

  std::optional<int64_t> UnixNow() override {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec);
  }

 private:
  // localtime_r alone need not notice a changed TZ, and tzset with TZ unset reads the zone file's
  // state each time: a guide's import converts a stamp for every programme. The zone is read
  // again when TZ changes, and at most once a second otherwise (a changed zone file). The spans
  // kept outlive a reading only where TZ and its file are as before: walking them out again
  // costs more than a second's stamps of a slow import. Called with zone_mutex_ held.
  void NoticeZoneChange() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    const char* tz = std::getenv("TZ");
    const bool same_tz = tz == nullptr ? !zone_tz_set_ : zone_tz_set_ && zone_tz_ == tz;
    if (zone_read_ && same_tz && now.tv_sec == zone_read_second_) return;
    // Looked at before the C library reads it: a file changed in between differs next time.
    const std::optional<ZoneFileStamp> file = ZoneFileStampOf(tz);
    tzset();
    if (!zone_read_ || !same_tz || file != zone_file_) spans_.Clear();
    zone_file_ = file;
    zone_read_ = true;
    zone_read_second_ = now.tv_sec;
    zone_tz_set_ = tz != nullptr;
    zone_tz_ = tz != nullptr ? tz : "";
  }

  std::mutex zone_mutex_;
  bool zone_read_ = false;
  time_t zone_read_second_ = 0;
  bool zone_tz_set_ = false;
  std::string zone_tz_;
  std::optional<ZoneFileStamp> zone_file_;
  ZoneSpans spans_;
};

class PosixTicksImpl final : public common::TickCounter {
 public:
  uint64_t NowMs() override {
    timespec now{};
    // Unlike the wall clock, this one does not jump when the time is set, so differences hold. 12
    // s and 345678901 ns give 12345.
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u +
           static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  }
};

}  // namespace

common::Clock& PosixClock() {
  static PosixClockImpl clock;
  return clock;
}

common::TickCounter& NativeTicks() { return PosixTicks(); }

common::TickCounter& PosixTicks() {
  static PosixTicksImpl ticks;
  return ticks;
}

}  // namespace platform
