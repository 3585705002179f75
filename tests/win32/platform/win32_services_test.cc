// The Windows services against the system under Wine: registry, files, processes, host
// messages and month names.
#include "platform/win32/win32_services.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/file_system.h"
#include "tests/support/test_support.h"

namespace platform {
namespace {

using testing_support::ReadWholeFile;
using testing_support::TempDir;

// Each test drives one service through its platform interface and checks the outcome with direct
// Win32 calls, with a read through the same service, or with a window of its own. The registry
// test relies on its fixture to create the key below and to remove it afterwards. File and process
// tests work in temporary folders that last only as long as the test or the table row, so nothing
// passes from one to the next.
constexpr const char* kKey = "Software\\MetersTest\\Services";

class Win32RegistryTest : public testing::Test {
 protected:
  void SetUp() override {
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    // The byte C4 lies outside ASCII, so the read must hand back the stored bytes unchanged. The
    // size passed below is that of the whole array, which includes the terminating null that
    // REG_SZ data should carry.
    const char value[] = "C:\\Host \xC4rger";
    RegSetValueExA(key, "DirPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof value);
    RegCloseKey(key);
  }
  // Deletes the parent with everything below it, so it works whether or not the test has already
  // removed the inner key.
  void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\MetersTest"); }
};

TEST_F(Win32RegistryTest, ReadsValuesAndDeletesOnlyKeysWithoutSubkeys) {
  Registry& registry = Win32Registry();
  EXPECT_EQ(registry.ReadString(kKey, "DirPath"), "C:\\Host \xC4rger");
  // Value names in the registry ignore case, so the lower-case spelling finds the same value.
  EXPECT_EQ(registry.ReadString(kKey, "dirpath"), "C:\\Host \xC4rger");
  EXPECT_EQ(registry.ReadString(kKey, "Missing"), std::nullopt);
  EXPECT_EQ(registry.ReadString("Software\\MetersTest\\Nothing", "DirPath"), std::nullopt);

  EXPECT_TRUE(registry.OpenKey(kHkeyCurrentUser, kKey));
  EXPECT_FALSE(registry.OpenKey(kHkeyCurrentUser, "Software\\MetersTest\\Nothing"));
  // The order matters: the parent still holds the Services key here and is refused, while that key
  // has no subkeys and goes on the next line.
  EXPECT_EQ(registry.DeleteKey(kHkeyCurrentUser, "Software\\MetersTest"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(registry.DeleteKey(kHkeyCurrentUser, kKey), 0);
  EXPECT_FALSE(registry.OpenKey(kHkeyCurrentUser, kKey));
}

TEST(Win32FileSystemTest, ReadsWritesAndTimesFilesWithEitherSeparator) {
  TempDir dir;
  FileSystem& files = Win32FileSystem();
  const std::string folder = dir.path() + "/a/b";
  ASSERT_TRUE(files.CreateDirectories(folder));
  const std::string file = folder + "/guide.xml";
  EXPECT_FALSE(files.IsRegularFile(file));
  // A missing file gives no value at all, which callers can tell apart from an empty file.
  EXPECT_EQ(files.ReadFile(file, 100), std::nullopt);
  ASSERT_TRUE(files.WriteFileAtomic(file, "first"));
  ASSERT_TRUE(files.WriteFileAtomic(NativePath(file), "second"));  // replaces it
  EXPECT_TRUE(files.IsRegularFile(NativePath(file)));
  EXPECT_FALSE(files.IsRegularFile(folder));
  // The limit is inclusive: "second" has six bytes, so 6 returns it whole, and 5 gives nothing
  // rather than a shortened text.
  EXPECT_EQ(files.ReadFile(file, 6), "second");
  EXPECT_EQ(files.ReadFile(file, 5), std::nullopt);  // larger than allowed

  // The file's own write time, as the system keeps it.
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(GetFileAttributesExA(NativePath(file).c_str(), GetFileExInfoStandard, &data));
  SYSTEMTIME written{};
  // This conversion stays in UTC, so it can be compared with the service's answer without regard
  // to the local time zone.
  FileTimeToSystemTime(&data.ftLastWriteTime, &written);
  const std::optional<common::SystemTime> time = files.ModifiedTimeUtc(file);
  ASSERT_TRUE(time.has_value());
  EXPECT_EQ(time->wYear, written.wYear);
  EXPECT_EQ(time->wSecond, written.wSecond);
  EXPECT_EQ(time->wMilliseconds, written.wMilliseconds);

  EXPECT_TRUE(files.RemoveFile(file));
  // Removing a file that does not exist counts as success, so callers need not check first.
  EXPECT_TRUE(files.RemoveFile(file));  // gone already
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                          std::filesystem::directory_iterator()),
            0);  // no temporary file left
}

// The one atomic writer on Windows: attributes the user set are kept, a read-only file, a folder
// at the path and a missing folder are refused, each with its reason.
TEST(Win32FileSystemTest, AtomicWriteKeepsAttributesAndRefusesReadOnlyFiles) {
  // One row per state of the path before the write. The error field is a part of the expected
  // message, not the whole of it.
  struct Case {
    const char* what;
    DWORD attributes;  // of the file there before; 0: none there
    bool folder;       // a folder at the path
    bool written;
    const char* error;
  } cases[] = {
      {"regular file", FILE_ATTRIBUTE_NORMAL, false, true, ""},
      {"new file", 0, false, true, ""},
      {"hidden file", FILE_ATTRIBUTE_HIDDEN, false, true, ""},
      {"read-only file", FILE_ATTRIBUTE_READONLY, false, false, "read-only"},
      {"folder at the path", 0, true, false, "no file"},
  };
  FileSystem& files = Win32FileSystem();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = NativePath(dir.File("settings.ini"));
    // The old content is written before the attributes are set, because a file that is already
    // read-only would refuse it.
    if (c.attributes != 0) {
      ASSERT_TRUE(files.WriteFileAtomic(path, "old"));
      ASSERT_TRUE(SetFileAttributesA(path.c_str(), c.attributes));
    }
    if (c.folder) {
      ASSERT_TRUE(files.CreateDirectories(path));
    }
    std::string error;
    EXPECT_EQ(files.WriteFileAtomic(path, "new", &error), c.written);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    if (c.attributes != 0) {
      // Only the hidden and read-only bits are compared, since the system may set others, such as
      // the archive bit, by itself.
      EXPECT_EQ(
          GetFileAttributesA(path.c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY),
          c.attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
      // Windows does not delete a read-only file, so the attribute is cleared before the temporary
      // folder goes at the end of the row.
      SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      // A refused write must leave the old content whole.
      EXPECT_EQ(files.ReadFile(path, 10), c.written ? "new" : "old");
    }
  }
  TempDir dir;
  std::string error;
  EXPECT_FALSE(files.WriteFileAtomic(dir.File("gone/settings.ini"), "x", &error));
  EXPECT_NE(error.find("does not exist"), std::string::npos) << error;
}

// Paths are in the system's code page; the wide calls and the UTF-8 names of the database
// engine get them converted once, from that code page.
TEST(Win32FileSystemTest, PathsConvertFromTheSystemCodePage) {
  // The expected characters hold for code page 1252 alone, where for instance byte 80 is the euro
  // sign.
  if (GetACP() != 1252) GTEST_SKIP() << "code page " << GetACP();
  EXPECT_EQ(WidePath("C:/J\xF6rg/\x80 \x84x\x93"), L"C:\\J\u00f6rg\\\u20ac \u201ex\u201c");
  EXPECT_EQ(NarrowFromWide(L"J\u00f6rg \u20ac"), "J\xF6rg \x80");
  // Byte F6 becomes U+00F6 and then C3 B6 in UTF-8; byte 80 becomes U+20AC and then E2 82 AC. The
  // slashes turn into backslashes here too.
  EXPECT_EQ(Utf8FileName("C:/J\xF6rg/\x80"), "C:\\J\xC3\xB6rg\\\xE2\x82\xAC");
}

TEST(Win32ProcessTableTest, ChildrenRunInTheirFolderAndAreReaped) {
  TempDir dir;
  ProcessTable& processes = Win32ProcessTable();
  const std::optional<std::string> interpreter = processes.Environment("COMSPEC");
  ASSERT_TRUE(interpreter.has_value());
  char host_folder[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, host_folder);

  SpawnRequest request;
  // Without an argument, cd prints the current folder. The relative where.txt lands in that same
  // folder, and the 3 must come back from Wait.
  request.argv = {*interpreter, "/C", "cd > where.txt & exit 3"};
  request.working_directory = dir.path();
  const std::optional<int64_t> pid = processes.Spawn(request);
  ASSERT_TRUE(pid.has_value());
  EXPECT_EQ(processes.Wait(*pid), 3);
  EXPECT_TRUE(processes.HasExited(*pid));  // no child of ours any more
  std::string where = ReadWholeFile(dir.File("where.txt"));
  while (!where.empty() && (where.back() == '\n' || where.back() == '\r')) where.pop_back();
  // Both sides are normalized because the two paths may differ in their separators.
  EXPECT_EQ(NativePath(where), NativePath(dir.path()));
  char after[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, after);
  EXPECT_STREQ(after, host_folder);  // the folder was the child's alone

  SpawnRequest missing;
  missing.argv = {dir.File("no such program.exe")};
  // A program that does not exist and an empty argument list both yield no process id.
  EXPECT_FALSE(processes.Spawn(missing).has_value());
  EXPECT_FALSE(processes.Spawn(SpawnRequest{}).has_value());

  bool found_self = false;
  // The flag stays false if this process is not listed or if its entry does not match the name.
  for (const ProcessEntry& entry : processes.List()) {
    if (entry.pid == static_cast<int64_t>(GetCurrentProcessId())) {
      found_self = ProcessNameMatches(entry, "TESTS_PLATFORM.EXE");
    }
  }
  EXPECT_TRUE(found_self);
}

// Returning the sum shows that both parameters arrive: 2 and 3 must give 5. Everything else has to
// reach DefWindowProcW, because window creation fails if WM_NCCREATE is answered with 0.
LRESULT CALLBACK Answering(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == 39999) return 1;
  if (message == 40024) return static_cast<LRESULT>(wparam + lparam);
  return DefWindowProcW(window, message, wparam, lparam);
}

TEST(Win32HostChannelTest, MessagesAreAnsweredByTheHostWindow) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = Answering;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"MetersTestHost";
  RegisterClassW(&window_class);
  // A message-only window is never shown. It belongs to the test's own thread, so no message loop
  // is needed for sent messages.
  HWND window = CreateWindowExW(0, L"MetersTestHost", L"", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  HostChannel& host = Win32HostChannel();
  const auto handle = reinterpret_cast<intptr_t>(window);
  EXPECT_EQ(host.Send(handle, 39999, 0, 0), 1);
  EXPECT_EQ(host.Send(handle, 40024, 2, 3), 5);
  EXPECT_EQ(host.Send(0, 39999, 0, 0), 0);
  DestroyWindow(window);
  EXPECT_EQ(host.Send(handle, 39999, 0, 0), 0);  // a window that is gone
}

TEST(Win32LocaleTest, MonthNamesOfTheUser) {
  Locale& locale = Win32Locale();
  // The names depend on the user's language, so only their presence and a length of at most 19
  // bytes are checked.
  for (int month = 1; month <= 12; ++month) {
    const std::string name = locale.MonthName(month);
    EXPECT_FALSE(name.empty()) << month;
    EXPECT_LE(name.size(), 19u) << month;
  }
  EXPECT_EQ(locale.MonthName(0), "");
  EXPECT_EQ(locale.MonthName(13), "");
}

}  // namespace
}  // namespace platform
