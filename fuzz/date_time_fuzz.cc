// Date-time texts: any text parses without harm, and a text that gives a value formats to a
// text that gives the same value again (text -> value -> text -> value is stable). The first
// eight bytes, read as a day count, go through the conversions as well.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "common/date_time.h"
#include "fuzz/fuzz_support.h"
#include "platform/fake/fake_platform.h"

namespace {

void CheckValue(common::OleDate value, common::Clock& clock) {
  const common::SystemTime fields = common::OleDateToSystemTime(value);
  const std::string text = common::FormatDateTime(value);
  common::FormatHourMinute(value);
  common::FormatSystemTime(fields);
  if (fields.wYear == 0) return;  // outside the calendar's range
  const std::optional<common::OleDate> back = common::SystemTimeToOleDate(fields);
  FUZZ_CHECK(back.has_value());
  FUZZ_CHECK(common::OleDateToSystemTime(*back) == fields);
  // Rounded to the second: never more than half a second away (before 1900 the day counts
  // down while the time of day counts up, so only later days compare as numbers).
  if (value >= 0) FUZZ_CHECK(std::fabs(*back - value) <= 0.5 / 86400 + 1e-9 * value);
  const common::OleDate parsed = common::ParseDateTime(text, clock);
  FUZZ_CHECK(std::fabs(parsed - *back) <= 1e-7);
  FUZZ_CHECK(common::FormatDateTime(parsed) == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static platform::FakeClock clock;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const common::OleDate value = common::ParseDateTime(text, clock);
  common::DayOf(text, clock);
  common::MonthOf(text, clock);
  common::YearOf(text, clock);
  if (value != 0) {
    const std::string formatted = common::FormatDateTime(value);
    const common::OleDate again = common::ParseDateTime(formatted, clock);
    FUZZ_CHECK(common::FormatDateTime(again) == formatted);
    FUZZ_CHECK(common::ParseDateTime(common::FormatDateTime(again), clock) == again);
  }
  if (size >= sizeof(double)) {
    double raw;
    std::memcpy(&raw, data, sizeof raw);
    CheckValue(raw, clock);
  }
  CheckValue(value, clock);
  return 0;
}
