/*
 * Checks how sections and keys of INI-style settings files are read, written, listed and deleted,
 * through free functions that take the file's path with each call. A fixture puts the same small
 * file into a folder of its own before each test, and a test then reads from it, changes it or
 * replaces it with text of its own. Read tests compare values, defaults and the cut made by a
 * buffer size. Write tests mostly compare the whole file byte for byte, so a comment, blank line
 * or line end that moves shows up as a failure.
 */
#include "platform/profile_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace platform {
namespace {

using namespace std::string_literals;
using testing::ElementsAre;
using testing::IsEmpty;
using testing_support::ReadWholeFile;
using testing_support::TempDir;
using testing_support::WriteWholeFile;

// Each odd line serves some test: a key before any section, blanks around a name and a value, a
// commented key, a line without "=", a repeated key, a blank line that closes a section and a
// second [Meter1]. Several tests spell out the whole file as it should look afterwards, so a
// change here has to be carried into those expected texts too.
constexpr char kSettings[] =
    "; host settings\n"
    "top=ignored\n"
    "[Meter1]\n"
    "Sender=7\n"
    "  TP =  1003  \n"
    "; Template=commented\n"
    "Template=Abend\n"
    "bare\n"
    "Template=second\n"
    "\n"
    "[ dlf ]\n"
    "IsDLF=1\n"
    "[Meter1]\n"
    "v=9\n";

// The line end of a file the module creates: the platform's own.
#ifdef _WIN32
constexpr char kNewFileLineEnd[] = "\r\n";
#else
constexpr char kNewFileLineEnd[] = "\n";
#endif

// Every test works on a fresh copy of kSettings, so tests may change or replace the file freely
// and do not depend on their order.
class ProfileFileTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(WriteWholeFile(path_, kSettings)); }

  // directory_iterator gives entries in no specified order, so comparing with ElementsAre is
  // reliable only while one name is expected, as in the tests below.
  std::vector<std::string> FolderEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  // Must stay declared before path_, whose initializer calls dir_.File; members are built in order
  // of declaration.
  TempDir dir_;
  std::string path_ = dir_.File("settings.ini");
};

TEST_F(ProfileFileTest, ReadsKeys) {
  const struct {
    const char* section;
    const char* key;
    const char* default_value;
    size_t buffer;
    const char* expected;
  } cases[] = {
      {"Meter1", "Sender", "", 1000, "7"},
      {"  meter1 ", "tp", "", 1000, "1003"},  // names ignore case and blanks; values are trimmed
      {"METER1", " Template ", "", 1000, "Abend"},  // the first of two keys; comments are no keys
      {"DLF", "IsDLF", "0", 1000, "1"},
      {"Meter1", "v", "1", 1000, "1"},     // only the first section of a name counts
      {"Meter1", "bare", "d", 1000, "d"},  // a line without "=" has no value
      {"Meter1", "missing", "1", 1000, "1"},
      {"Missing", "Sender", "x", 1000, "x"},
      {"Meter1", "top", "", 1000, ""},       // lines before any section belong to none
      {"Meter1", "Template", "", 4, "Abe"},  // buffer_size - 1 characters
      {"Meter1", "Template", "", 1, ""},
      {"Meter1", "Template", "", 0, ""},
      {"Missing", "k", "long default", 5, "long"},
      {"Missing", "k", "def  ", 1000, "def"},  // the default loses trailing blanks too
      {"Missing", "k", "def\t \t", 1000, "def"},
  };
  // The buffer limit holds for each value by itself, not for the sum: with a buffer of 4,
  // "Template" gives "Abe" and "Sender", read in the same call, still gives "7".
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    EXPECT_EQ(ReadProfileString(path_, c.section, c.key, c.default_value, c.buffer), c.expected);
    // Several keys on one read answer each as the read of that key alone.
    EXPECT_THAT(
        ReadProfileStrings(path_, c.section, {{c.key, c.default_value}, {"Sender", "s"}}, c.buffer),
        ElementsAre(c.expected, ReadProfileString(path_, c.section, "Sender", "s", c.buffer)));
  }
  // A file that does not exist is no error for a reader; each key simply gets its own default.
  EXPECT_EQ(ReadProfileString(dir_.File("none.ini"), "Meter1", "Sender", "5", 1000), "5");
  EXPECT_THAT(
      ReadProfileStrings(dir_.File("none.ini"), "Meter1", {{"Sender", "5"}, {"TP", ""}}, 1000),
      ElementsAre("5", ""));
  // A path that names a folder reads like a missing file.
  EXPECT_EQ(ReadProfileString(dir_.path(), "Meter1", "Sender", "5", 1000), "5");
}

TEST_F(ProfileFileTest, CrLfFilesAndBackslashPathsReadTheSame) {
  std::string crlf;
  for (char c : std::string(kSettings)) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const std::string crlf_path = dir_.File("crlf.ini");
  ASSERT_TRUE(WriteWholeFile(crlf_path, crlf));
  EXPECT_EQ(ReadProfileString(crlf_path, "Meter1", "TP", "", 1000), "1003");
  EXPECT_EQ(ReadProfileString(crlf_path, "dlf", "IsDLF", "", 1000), "1");
  // Equal data means that no carriage return reaches the delivered lines; one left over would make
  // each line a character longer.
  EXPECT_EQ(ReadProfileSection(crlf_path, "Meter1", 1000).data,
            ReadProfileSection(path_, "Meter1", 1000).data);
  std::string backslashed = path_;
  // On POSIX a backslash is an ordinary character in a file name, so this read finds the file only
  // if the separators are converted first.
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
  EXPECT_EQ(ReadProfileString(backslashed, "Meter1", "Sender", "", 1000), "7");
}

TEST_F(ProfileFileTest, ReadsSections) {
  const ProfileSection section = ReadProfileSection(path_, "meter1", 1000);
  // The s suffix keeps the zeros inside the literal; built from a plain char pointer, the string
  // would end after "Sender=7". Comments and blank lines are dropped and blanks around "=" go,
  // while the bare line and the repeated key stay. v=9 is absent because it belongs to the second
  // [Meter1].
  const std::string expected = "Sender=7\0TP=1003\0Template=Abend\0bare\0Template=second\0"s;
  EXPECT_EQ(section.data, expected);
  // When everything fits, the count includes the zero after each line but not the final one: 9 + 8
  // + 15 + 5 + 16 = 53 here.
  EXPECT_EQ(section.delivered, expected.size());
  EXPECT_THAT(section.Lines(),
              ElementsAre("Sender=7", "TP=1003", "Template=Abend", "bare", "Template=second"));
  EXPECT_EQ(ReadProfileSection(path_, "Missing", 1000).delivered, 0u);
  EXPECT_EQ(ReadProfileSection(dir_.File("none.ini"), "Meter1", 1000).delivered, 0u);
}

TEST_F(ProfileFileTest, CutsSectionsLikeTheBuffer) {
  // "a=1\0b=22\0" is 9 characters; with the final zero it needs a buffer of 10.
  ASSERT_TRUE(WriteWholeFile(path_, "[S]\na=1\nb=22\n"));
  // A section that does not fit delivers buffer - 2 characters, and nothing for buffers below 2.
  // Lines() keeps a line only if its zero lies within that count: a buffer of 6 delivers the 4
  // characters "a=1\0" and so one line, a buffer of 5 delivers "a=1" without its zero and so none.
  const struct {
    size_t buffer;
    size_t delivered;
    std::vector<std::string> lines;
  } cases[] = {
      {10, 9, {"a=1", "b=22"}},
      {9, 7, {"a=1"}},  // b=22 is cut to "b=2" and ends in two zeros
                        // outside the count
      {6, 4, {"a=1"}},
      {5, 3, {}},
      {2, 0, {}},
      {1, 0, {}},
      {0, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.buffer);
    const ProfileSection section = ReadProfileSection(path_, "S", c.buffer);
    EXPECT_EQ(section.delivered, c.delivered);
    EXPECT_LE(section.data.size(), c.buffer);
    EXPECT_EQ(section.Lines(), c.lines);
  }
  // The cut data fills the buffer exactly: 7 counted characters and two zeros make 9.
  EXPECT_EQ(ReadProfileSection(path_, "S", 9).data, "a=1\0b=2\0\0"s);
}

TEST_F(ProfileFileTest, LongSectionKeepsTheLinesEndingInTheBuffer) {
  std::string file = "[Sites]\n";
  std::vector<std::string> lines;
  size_t total = 0;
  // Going on to 30000 characters makes sure that the section overruns the buffer of 20000 used
  // below.
  for (int i = 0; total < 30000; ++i) {
    const std::string line = "site" + std::to_string(i) + "=http://example.org/feed/" +
                             std::to_string(i * 7919) + ".xml";
    file += line + "\n";
    // The + 1 is the zero after the line. A line is expected only if that zero still falls within
    // 20000 - 2 characters; total keeps growing, so once a line is left out, all later ones are
    // too.
    if (total + line.size() + 1 <= 19998) lines.push_back(line);
    total += line.size() + 1;
  }
  ASSERT_TRUE(WriteWholeFile(path_, file));
  const ProfileSection section = ReadProfileSection(path_, "Sites", 20000);
  EXPECT_EQ(section.delivered, 19998u);
  EXPECT_EQ(section.Lines(), lines);
}

// A key that exists is changed in place and keeps the file's spelling: writing "tp" turns "  TP =
// 1003  " into "TP=1004". The bare line gains a value instead of a twin, and the second Template
// is left alone. A new key goes after the section's last filled line, so LZRZ stands before the
// blank line, and a new section goes to the end of the file.
TEST_F(ProfileFileTest, WritesKeysKeepingEverythingElse) {
  EXPECT_TRUE(WriteProfileString(path_, " meter1", "tp", "1004"));
  EXPECT_TRUE(WriteProfileString(path_, "Meter1", "LZRZ", "1015"));
  EXPECT_TRUE(WriteProfileString(path_, "DLF", "news", "1"));
  EXPECT_TRUE(WriteProfileString(path_, "New", "Sender", "  3 "));
  EXPECT_TRUE(WriteProfileString(path_, "Meter1", "bare", "x"));
  EXPECT_EQ(ReadWholeFile(path_),
            "; host settings\n"
            "top=ignored\n"
            "[Meter1]\n"
            "Sender=7\n"
            "TP=1004\n"
            "; Template=commented\n"
            "Template=Abend\n"
            "bare=x\n"
            "Template=second\n"
            "LZRZ=1015\n"
            "\n"
            "[ dlf ]\n"
            "IsDLF=1\n"
            "news=1\n"
            "[Meter1]\n"
            "v=9\n"
            "[New]\n"
            "Sender=3\n");
  EXPECT_THAT(FolderEntries(), ElementsAre("settings.ini"));  // no temporary file left
}

TEST_F(ProfileFileTest, CreatesTheFileAndKeepsItsLineEnds) {
  const std::string created = dir_.File("created.ini");
  EXPECT_TRUE(WriteProfileString(created, "Meter2", "Template", "Abend"));
  EXPECT_EQ(ReadWholeFile(created),
            "[Meter2]"s + kNewFileLineEnd + "Template=Abend" + kNewFileLineEnd);

  const std::string crlf = dir_.File("crlf.ini");
  // The last line has no line end, so one must be added before [C]; otherwise the header would run
  // on from "z=1" and be read as part of that value.
  ASSERT_TRUE(WriteWholeFile(crlf, "[A]\r\nk=1\r\n[B]\r\nz=1"));
  EXPECT_TRUE(WriteProfileString(crlf, "A", "n", "2"));
  EXPECT_TRUE(WriteProfileString(crlf, "C", "m", "3"));
  EXPECT_EQ(ReadWholeFile(crlf), "[A]\r\nk=1\r\nn=2\r\n[B]\r\nz=1\r\n[C]\r\nm=3\r\n");
}

// A byte order mark is kept as it is; bytes that only start like one are the file's own text.
TEST_F(ProfileFileTest, ByteOrderMarkAndItsLookAlike) {
  const struct {
    std::string before, after;
  } cases[] = {
      {"\xEF\xBB\xBF[S]\na=1\n", "\xEF\xBB\xBF[S]\na=1\nb=2\n"},
      {"\xEF\xBB\n[S]\na=1\n", "\xEF\xBB\n[S]\na=1\nb=2\n"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(WriteWholeFile(path_, c.before));
    // The section line follows the mark directly, so this read succeeds only if the mark is not
    // taken as part of that line.
    EXPECT_EQ(ReadProfileString(path_, "S", "a", "", 100), "1");
    EXPECT_TRUE(WriteProfileString(path_, "S", "b", "2"));
    EXPECT_EQ(ReadWholeFile(path_), c.after);
  }
}

// Whatever ends the file's lines, a new key and a new section start lines of their own, and
// the lines that were there read as before.
TEST_F(ProfileFileTest, AddsLinesAfterEveryLineEndStyle) {
  // In each row the added lines end the way the file's first line does, so "mixed" gets CRLF. A
  // lone CR at the end already closes its line and nothing is put before "n=2"; only a last line
  // without any end gets one first.
  const struct {
    const char* name;
    const char* before;
    const char* after;
  } cases[] = {
      {"LF", "[A]\nk=1\n", "[A]\nk=1\nn=2\n[Abend]\nm=3\n"},
      {"CRLF", "[A]\r\nk=1\r\n", "[A]\r\nk=1\r\nn=2\r\n[Abend]\r\nm=3\r\n"},
      {"lone CR at the end", "[A]\nk=1\r", "[A]\nk=1\rn=2\n[Abend]\nm=3\n"},
      {"CRLF file, lone CR at the end", "[A]\r\nk=1\r", "[A]\r\nk=1\rn=2\r\n[Abend]\r\nm=3\r\n"},
      {"no line end at the end", "[A]\nk=1", "[A]\nk=1\nn=2\n[Abend]\nm=3\n"},
      {"mixed", "[A]\r\nk=1\nj=1\r", "[A]\r\nk=1\nj=1\rn=2\r\n[Abend]\r\nm=3\r\n"},
      {"lone CR only", "k=1\r", "k=1\r[A]\rn=2\r[Abend]\rm=3\r"},
      {"lone CR line ends", "[A]\rk=1\rj=1", "[A]\rk=1\rj=1\rn=2\r[Abend]\rm=3\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteWholeFile(path_, c.before));
    EXPECT_TRUE(WriteProfileString(path_, "A", "n", "2"));
    EXPECT_TRUE(WriteProfileString(path_, "Abend", "m", "3"));
    EXPECT_EQ(ReadWholeFile(path_), c.after);
    EXPECT_EQ(ReadProfileString(path_, "Abend", "m", "", 100), "3");
    EXPECT_EQ(ReadProfileString(path_, "A", "n", "", 100), "2");
    EXPECT_THAT(ReadProfileSection(path_, "A", 100).Lines(), testing::Contains("n=2"));
    EXPECT_THAT(ProfileSectionNames(path_), ElementsAre("A", "Abend"));
  }
}

TEST_F(ProfileFileTest, ValuesReadLoseOnePairOfQuotes) {
  ASSERT_TRUE(WriteWholeFile(path_,
                             "[Q]\nTemplate=\"Abend\"\nSender='7'\nTwo=\"\"x\"\"\nMixed=\"x'\n"
                             "One=\"\nInner=a \"b\" c\nBlanks=  ' x '  \nEmpty=''\n"));
  // Blanks are trimmed first, then one pair of equal quotes around the whole value goes, so the
  // blanks inside ' x ' survive. A single quote character is no pair, and '' is a value that is
  // present but empty, so the default "d" is not used.
  const struct {
    const char* key;
    const char* expected;
  } cases[] = {
      {"Template", "Abend"}, {"Sender", "7"},        {"Two", "\"x\""},  {"Mixed", "\"x'"},
      {"One", "\""},         {"Inner", "a \"b\" c"}, {"Blanks", " x "}, {"Empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(ReadProfileString(path_, "Q", c.key, "d", 100), c.expected);
  }
  // Sections are delivered as the file holds them.
  EXPECT_EQ(ReadProfileSection(path_, "Q", 1000).Lines()[0], "Template=\"Abend\"");
}

TEST_F(ProfileFileTest, LineBreaksInValuesStayOnOneLine) {
  EXPECT_TRUE(WriteProfileString(path_, "Meter1", "Template", "a\r\n[Sites]\nevil=1"));
  // CR and LF each become one blank, hence the two blanks after "a".
  EXPECT_EQ(ReadProfileString(path_, "Meter1", "Template", "", 1000), "a  [Sites] evil=1");
  EXPECT_THAT(ProfileSectionNames(path_), ElementsAre("Meter1", "dlf", "Meter1"));
}

// A name such as a site's, which the user chose, never adds a section to the file.
TEST_F(ProfileFileTest, KeysThatWouldReadAsSectionLinesAreNotWritten) {
  const std::string before = ReadWholeFile(path_);
  // What counts is the finished line: it is refused if it starts with "[" and a "]" follows,
  // whether from the key or the value. " [x" with the value "]" would give "[x=]", whereas "[x"
  // with "1" gives "[x=1", which has no closing bracket and is written below.
  EXPECT_FALSE(WriteProfileString(path_, "LastDL", "[Sites]", "1"));
  EXPECT_FALSE(WriteProfileString(path_, "LastDL", " [x", "]"));
  // One bad line refuses the whole call; "a=1" is not written either.
  EXPECT_FALSE(WriteProfileSection(path_, "Sites", {"a=1", "[Meter1]=2"}));
  EXPECT_EQ(ReadWholeFile(path_), before);
  EXPECT_TRUE(WriteProfileString(path_, "LastDL", "[x", "1"));
  EXPECT_EQ(ReadProfileString(path_, "LastDL", "[x", "", 100), "1");
}

TEST_F(ProfileFileTest, WriteThatCannotHappenLeavesTheFile) {
  EXPECT_FALSE(WriteProfileString(dir_.File("missing/settings.ini"), "S", "k", "v"));
  EXPECT_FALSE(WriteProfileSection(dir_.File("missing/settings.ini"), "S", {"k=v"}));
  EXPECT_FALSE(std::filesystem::exists(dir_.File("missing")));

  // On POSIX, renaming a new file over a read-only one needs only the folder's permission and
  // would succeed, so the refusal cannot be left to the rename.
  ASSERT_EQ(chmod(path_.c_str(), 0444), 0);
  EXPECT_FALSE(WriteProfileString(path_, "Meter1", "Sender", "8"));
  EXPECT_FALSE(WriteProfileSection(path_, "DLF", {}));
  EXPECT_FALSE(DeleteProfileSection(path_, "DLF"));
  EXPECT_EQ(ReadWholeFile(path_), kSettings);
  EXPECT_THAT(FolderEntries(), ElementsAre("settings.ini"));

  // A folder where the file should be is not a settings file.
  EXPECT_FALSE(WriteProfileString(dir_.path(), "S", "k", "v"));
}

TEST_F(ProfileFileTest, WriteKeepsTheFileMode) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX file modes";
#endif
  // 0640 is neither the 0600 of mkstemp nor the 0644 that a new file gets under the common umask
  // 022, so a replaced file shows it only if the mode was carried over.
  ASSERT_EQ(chmod(path_.c_str(), 0640), 0);
  EXPECT_TRUE(WriteProfileString(path_, "Meter1", "Sender", "8"));
  struct stat info {};
  ASSERT_EQ(stat(path_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

// Writing a section replaces its whole body, comments included, but keeps the header's spelling
// and the blank line behind it. An empty list leaves the bare header, or creates one. Only the
// first [Meter1] is touched.
TEST_F(ProfileFileTest, WritesSections) {
  EXPECT_TRUE(WriteProfileSection(path_, "meter1", {"a=1", "b"}));
  EXPECT_TRUE(WriteProfileSection(path_, "DLF", {}));
  EXPECT_TRUE(WriteProfileSection(path_, "Sites", {"x=u1"}));
  EXPECT_EQ(ReadWholeFile(path_),
            "; host settings\n"
            "top=ignored\n"
            "[Meter1]\n"
            "a=1\n"
            "b\n"
            "\n"
            "[ dlf ]\n"
            "[Meter1]\n"
            "v=9\n"
            "[Sites]\n"
            "x=u1\n");
  EXPECT_EQ(ReadProfileSection(path_, "DLF", 1000).delivered, 0u);

  const std::string created = dir_.File("sub.ini");
  EXPECT_TRUE(WriteProfileSection(created, "DLF", {}));
  EXPECT_EQ(ReadWholeFile(created), "[DLF]"s + kNewFileLineEnd);
}

TEST_F(ProfileFileTest, DeletesSectionsAndListsNames) {
  EXPECT_THAT(ProfileSectionNames(path_), ElementsAre("Meter1", "dlf", "Meter1"));
  // Unlike a write, a delete takes every section of that name, along with the blank line that
  // closed the first one. That is why the second delete finds nothing and returns false.
  EXPECT_TRUE(DeleteProfileSection(path_, "METER1"));
  EXPECT_EQ(ReadWholeFile(path_), "; host settings\ntop=ignored\n[ dlf ]\nIsDLF=1\n");
  EXPECT_FALSE(DeleteProfileSection(path_, "Meter1"));
  EXPECT_THAT(ProfileSectionNames(dir_.File("none.ini")), IsEmpty());
}

}  // namespace
}  // namespace platform
