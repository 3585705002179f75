// The live view within its terminal.
#include "host/setup/user_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FitToTerminalTest, TheViewNeverHasMoreRowsOrColumnsThanTheTerminal) {
  struct Case {
    std::string text;
    size_t rows, columns;
    std::string fitted;
  } const cases[] = {
      {"ab\ncd\n", 5, 80, "ab\ncd\n"},
      {"abcdef\n", 5, 3, "abc\n"},
      // Columns are characters: an umlaut is one.
      {"\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\n", 5, 3, "\xC3\xA4\xC3\xB6\xC3\xBC\n"},
      {"1\n2\n3\n4\n", 4, 80, "1\n2\n3\n4\n"},
      {"1\n2\n3\n4\n5\n", 4, 80, "1\n2\n3\n(2 more lines; a taller terminal shows them)\n"},
      {"1\n2\n3\n", 2, 10, "1\n(2 more li\n"},
      {"1\n2\n", 0, 10, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::FitToTerminal(c.text, c.rows, c.columns), c.fitted)
        << c.rows << "x" << c.columns;
  }
  // A view of 80x24 with its header: every row at most 80 characters, 23 rows and the cursor's.
  std::string view = "meterhost  /home/user/.local/share/meterhost  (q quits)\n\n";
  for (int i = 0; i < 30; ++i)
    view += "[Meter " + std::to_string(i) + "]\n  " + std::string(120, 'x') + "\n";
  const std::string fitted = host::FitToTerminal(view, 23, 80);
  EXPECT_EQ(fitted.rfind("meterhost  /home", 0), 0u);
  size_t rows = 0;
  for (size_t start = 0, end; (end = fitted.find('\n', start)) != std::string::npos;
       start = end + 1) {
    EXPECT_LE(end - start, 80u);
    ++rows;
  }
  EXPECT_EQ(rows, 23u);
}

}  // namespace
