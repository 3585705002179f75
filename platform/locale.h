#ifndef PLATFORM_LOCALE_H_
#define PLATFORM_LOCALE_H_

#include <string>

namespace platform {

class Locale {
 public:
  virtual ~Locale() = default;
  // The full name of month 1-12 in the user's LC_TIME locale, Windows-1252, at most 19
  // characters; English names under the C locale. The host's own locale is never changed.
  virtual std::string MonthName(int month) = 0;
};

}  // namespace platform

#endif  // PLATFORM_LOCALE_H_
