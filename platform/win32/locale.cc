#include <windows.h>

#include "platform/win32/win32_services.h"

namespace platform {
namespace {

// The user's month names. Read as UTF-16 and converted to Windows-1252, so that the name is the
// same whatever the system's ANSI code page.
class Win32LocaleImpl final : public Locale {
 public:
  std::string MonthName(int month) override {
    if (month < 1 || month > 12) return "";
    wchar_t name[80] = {};
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, static_cast<LCTYPE>(LOCALE_SMONTHNAME1 + month - 1),
                       name, 80) <= 0) {
      return "";
    }
    std::string text = Cp1252FromWide(name);
    if (text.size() > 19) text.resize(19);
    return text;
  }
};

}  // namespace

Locale& Win32Locale() {
  static Win32LocaleImpl locale;
  return locale;
}

}  // namespace platform
