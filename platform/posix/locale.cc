#include <langinfo.h>
#include <locale.h>

#include <cstdlib>

#include "common/code_page.h"
#include "platform/posix/posix_services.h"

namespace platform {
namespace {

constexpr const char* kEnglishMonths[] = {"January",   "February", "March",    "April",
                                          "May",       "June",     "July",     "August",
                                          "September", "October",  "November", "December"};

// The LC_TIME locale as POSIX chooses it: LC_ALL, then LC_TIME, then LANG.
const char* TimeLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return "C";
}

class PosixLocaleImpl final : public Locale {
 public:
  std::string MonthName(int month) override {
    if (month < 1 || month > 12) return "";
    std::string name = kEnglishMonths[month - 1];
    // A private locale object, so the host's own locale never changes. Its character set is
    // that of the LC_TIME locale, the one the names are written in.
    locale_t user =
        newlocale(LC_TIME_MASK | LC_CTYPE_MASK, TimeLocaleName(), static_cast<locale_t>(0));
    if (user != static_cast<locale_t>(0)) {
      const char* codeset = nl_langinfo_l(CODESET, user);
      const char* localized = nl_langinfo_l(static_cast<nl_item>(MON_1 + month - 1), user);
      if (localized != nullptr && *localized != '\0') {
        const bool utf8 = codeset != nullptr && std::string_view(codeset) == "UTF-8";
        name = utf8 ? common::Utf8ToCp1252(localized) : std::string(localized);
      }
      freelocale(user);
    }
    if (name.size() > 19) name.resize(19);
    return name;
  }
};

}  // namespace

Locale& PosixLocale() {
  static PosixLocaleImpl locale;
  return locale;
}

}  // namespace platform
