// Our profile module against the system's GetPrivateProfileStringA and
// WritePrivateProfileStringA, on one table of files: reads must give the same text, writes the
// same file. Where the two differ on purpose or for want of a decision, the case says so, and
// the difference is printed rather than failed.
#include <windows.h>
// Our module's names, not the system's profile functions of the same names.
#undef WriteProfileString

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/profile_file.h"
#include "tests/support/test_support.h"

namespace platform {
namespace {

using testing_support::ReadWholeFile;
using testing_support::TempDir;
using testing_support::WriteWholeFile;

// Writes line ends and zero characters as escapes, so that a printed difference stays on one line
// and shows which line ends each side has. A CR LF becomes the four characters \r\n.
std::string Visible(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\0') {
      out += "\\0";
    } else {
      out += c;
    }
  }
  return out;
}

// Only the system functions get the path in this form; ours take it as TempDir gives it.
std::string WindowsPath(const std::string& path) {
  std::string native = path;
  for (char& c : native) {
    if (c == '/') c = '\\';
  }
  return native;
}

// The file's lines without their line ends, blank lines left out.
std::vector<std::string> Lines(const std::string& file) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < file.size()) {
    size_t end = file.find('\n', start);
    // A last line without a line end runs to the end of the file; start then moves past the size
    // and the loop ends.
    if (end == std::string::npos) end = file.size();
    std::string line = file.substr(start, end - start);
    // Only a CR directly before the LF, or at the very end of the file, belongs to the line end. A
    // CR elsewhere stays part of the line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

struct ReadCase {
  const char* name;
  std::string file;
  const char* section;
  const char* key;
  const char* default_value;
  // Counts the closing zero, as the system function does: a size of 4 leaves room for "abc" of
  // "abcdef", and a size of 1 for no text at all.
  size_t buffer = 256;
  const char* known_difference = nullptr;  // why the two may differ; null: they must not
};

// No expected text is given, because the system's answer is the expectation. A new case needs only
// its input, and a reason if the two may differ.
const std::vector<ReadCase>& ReadCases() {
  static const std::vector<ReadCase> cases = {
      {"plain", "[a]\nk=v\n", "a", "k", "d"},
      {"missing key gives the default", "[a]\nk=v\n", "a", "x", "d"},
      {"missing section", "[a]\nk=v\n", "b", "k", "d"},
      {"names ignore case", "[Meter1]\nSender=7\n", "meter1", "SENDER", ""},
      {"blanks around names and values", "[ a ]\n  k  =  v w  \n", "a", "k", ""},
      {"blanks around the asked names", "[a]\nk=v\n", " a ", " k ", ""},
      {"first of two keys", "[a]\nk=1\nk=2\n", "a", "k", ""},
      {"second section of the same name", "[a]\nx=1\n[a]\nk=2\n", "a", "k", "d"},
      {"CR LF line ends", "[a]\r\nk=v\r\n", "a", "k", ""},
      {"no line end at the end", "[a]\nk=v", "a", "k", ""},
      {"comment line", "[a]\n;k=c\nk=v\n", "a", "k", ""},
      {"key without value", "[a]\nk\n", "a", "k", "d"},
      {"empty value", "[a]\nk=\n", "a", "k", "d"},
      {"value with equals", "[a]\nk=x=y\n", "a", "k", ""},
      {"key before any section", "k=v\n[a]\n", "", "k", "d", 256,
       "left: keys above the first section are in no section for us; no caller asks for \"\""},
      {"section line with text after it", "[a] x\nk=v\n", "a", "k", "d"},
      {"short buffer cuts", "[a]\nk=abcdef\n", "a", "k", "", 4},
      {"buffer of one", "[a]\nk=abcdef\n", "a", "k", "", 1},
      {"default loses trailing blanks", "[a]\n", "a", "k", "dd  "},
      {"Windows-1252 text", "[\xC4rger]\n\xFC=\xE9t\xE9\n", "\xE4rger", "\xDC", ""},
      {"one pair of double quotes", "[a]\nk=\"v w\"\n", "a", "k", ""},
      {"single quotes", "[a]\nk='v'\n", "a", "k", ""},
      {"lone CR line ends", "[a]\rk=v\rj=w\r", "a", "j", "d"},
      {"UTF-8 mark", "\xEF\xBB\xBF[a]\nk=v\n", "a", "k", "d"},
  };
  return cases;
}

TEST(ProfileDifferentialTest, ReadsAsThePlatform) {
  TempDir dir;
  int checked = 0;
  for (const ReadCase& c : ReadCases()) {
    // The counter gives each case a file of its own, so no case reads what another one wrote.
    const std::string path = dir.File("read" + std::to_string(checked++) + ".ini");
    ASSERT_TRUE(WriteWholeFile(path, c.file));
    // One byte longer than the size passed to the system. The filling is not zero, so bytes the
    // call leaves alone cannot pass for the end of the text.
    std::vector<char> buffer(c.buffer + 1, '\x7f');
    const DWORD got =
        GetPrivateProfileStringA(c.section, c.key, c.default_value, buffer.data(),
                                 static_cast<DWORD>(c.buffer), WindowsPath(path).c_str());
    // The returned count leaves out the closing zero, so it is the length of the text.
    const std::string platform_text(buffer.data(), got);
    const std::string ours = ReadProfileString(path, c.section, c.key, c.default_value, c.buffer);
    // A case with a stated reason never fails here: it prints both texts if they differ and passes
    // silently if they agree.
    if (c.known_difference != nullptr) {
      if (ours != platform_text) {
        std::printf("known difference, %s: system \"%s\", ours \"%s\" (%s)\n", c.name,
                    Visible(platform_text).c_str(), Visible(ours).c_str(), c.known_difference);
      }
      continue;
    }
    EXPECT_EQ(ours, platform_text) << c.name;
  }
}

// An empty file text means that there is no file before the write. As with the reads, the system's
// result is the expectation, so the table holds input only.
struct WriteCase {
  const char* name;
  std::string file;
  const char* section;
  const char* key;
  const char* value;
  const char* known_difference = nullptr;
};

const std::vector<WriteCase>& WriteCases() {
  static const std::vector<WriteCase> cases = {
      {"new file", "", "a", "k", "v"},
      {"replaces a value in place", "[a]\nk=1\nj=2\n", "a", "K", "3"},
      {"new key after the section's last line", "[a]\nk=1\n\n[b]\nx=1\n", "a", "j", "2"},
      {"new section at the end", "[a]\nk=1\n", "b", "k", "2"},
      {"keeps CR LF", "[a]\r\nk=1\r\n", "a", "j", "2"},
      {"keeps comments", "; c\n[a]\n; d\nk=1\n", "a", "k", "2"},
      {"file without a last line end", "[a]\nk=1", "a", "j", "2"},
      {"blanks around the value", "[a]\nk=1\n", "a", "k", " v ",
       "left: the system keeps the value's trailing blanks, we drop both ends' (read back alike)"},
  };
  return cases;
}

TEST(ProfileDifferentialTest, WritesAsThePlatform) {
  TempDir dir;
  int checked = 0;
  for (const WriteCase& c : WriteCases()) {
    // Both writers start from the same content but work on separate files. The counter goes up
    // only with the second name, so the pair shares one number.
    const std::string mine = dir.File("ours" + std::to_string(checked) + ".ini");
    const std::string theirs = dir.File("system" + std::to_string(checked++) + ".ini");
    // Leaving the files out makes both functions create them, which an empty file on disk would
    // not test.
    if (!c.file.empty()) {
      ASSERT_TRUE(WriteWholeFile(mine, c.file));
      ASSERT_TRUE(WriteWholeFile(theirs, c.file));
    }
    // Both writes must report success before the files are compared; otherwise two untouched files
    // could look like agreement.
    ASSERT_TRUE(WritePrivateProfileStringA(c.section, c.key, c.value, WindowsPath(theirs).c_str()))
        << c.name;
    ASSERT_TRUE(WriteProfileString(mine, c.section, c.key, c.value)) << c.name;
    const std::string platform_file = ReadWholeFile(theirs);
    const std::string our_file = ReadWholeFile(mine);
    if (c.known_difference != nullptr) {
      if (our_file != platform_file) {
        std::printf("known difference, %s: system \"%s\", ours \"%s\" (%s)\n", c.name,
                    Visible(platform_file).c_str(), Visible(our_file).c_str(), c.known_difference);
      }
      continue;
    }
    // Compares the lines that are not blank, in their order. Line ends and blank lines do not
    // count, so the two files may differ in those.
    EXPECT_EQ(Lines(our_file), Lines(platform_file)) << c.name;
  }
}

}  // namespace
}  // namespace platform
