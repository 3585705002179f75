/*
 * Gives the program its file access on Windows: queries, bounded reading in pieces, atomic writes,
 * removal and making folders. Paths come in as narrow strings in the system's ANSI code page, with
 * either slash, and WidePath turns them into the wide form the system calls take. A write takes
 * the longest way: it follows a link to its target, makes a temporary, sweeps out stale ones,
 * fills and flushes the new one, then puts it in the target's place. The methods share no state,
 * so what one call leaves for the next is on disk.
 */
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>

#include "platform/temporary_names.h"
#include "platform/win32/win32_services.h"

namespace platform {
namespace {

void SetError(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
}

// Used for error texts: "C:\a\b.txt" gives "C:\a", and a bare name gives ".", the current folder.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('\\');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Joins the two halves into one count of 100-nanosecond units, so that times can be compared and
// subtracted.
uint64_t Ticks(const FILETIME& time) {
  return (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

// The file a write of path replaces: a symbolic link is followed, so the link survives.
std::wstring WriteTarget(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return path;
  }
  // Access 0 asks for no right to the contents, only for a handle to query. The open follows the
  // link, so a dangling one fails here and the path is used as it is.
  HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return path;
  std::wstring target(MAX_PATH, L'\0');
  DWORD size = GetFinalPathNameByHandleW(file, target.data(), static_cast<DWORD>(target.size()), 0);
  // On success the size leaves out the terminating null and is below the buffer's; when the buffer
  // is too small it is the size needed. Hence the second call with a larger buffer, and the same
  // test again after it.
  if (size >= target.size()) {
    target.resize(size + 1);
    size = GetFinalPathNameByHandleW(file, target.data(), static_cast<DWORD>(target.size()), 0);
  }
  CloseHandle(file);
  if (size == 0 || size >= target.size()) return path;
  target.resize(size);
  return target;
}

// Removes temporaries of the file left by writes that never finished (the writer was killed),
// when they are older than the fresh temporary made at `now`: only names of our own making,
// only for this file.
void RemoveStaleTemporaries(const std::wstring& target, const FILETIME& now) {
  const size_t slash = target.rfind(L'\\');
  const std::wstring folder = slash == std::wstring::npos ? L"." : target.substr(0, slash);
  const std::wstring base = slash == std::wstring::npos ? target : target.substr(slash + 1);
  const std::string narrow_base = NarrowFromWide(base);
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((folder + L"\\" + base + L".tmp*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  constexpr uint64_t kTicksPerSecond = 10000000;
  do {
    // In a do-while loop, continue still runs the condition, so the search moves on to the next
    // entry.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    if (!IsTemporaryNameOf(NarrowFromWide(found.cFileName), narrow_base)) continue;
    const uint64_t written = Ticks(found.ftLastWriteTime);
    // The first test guards the unsigned subtraction: a file written after `now` would otherwise
    // wrap to a huge age and be deleted.
    if (Ticks(now) > written &&
        Ticks(now) - written > static_cast<uint64_t>(kStaleTemporarySeconds) * kTicksPerSecond) {
      DeleteFileW((folder + L"\\" + found.cFileName).c_str());
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

class Win32FileSystemImpl final : public FileSystem {
 public:
  using FileSystem::WriteFileAtomic;

  bool IsRegularFile(const std::string& path) override {
    const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }

  bool Exists(const std::string& path) override {
    return GetFileAttributesW(WidePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  std::optional<common::SystemTime> ModifiedTimeUtc(const std::string& path) override {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &data)) {
      return std::nullopt;
    }
    SYSTEMTIME utc{};
    if (!FileTimeToSystemTime(&data.ftLastWriteTime, &utc)) return std::nullopt;
    return common::SystemTime{utc.wYear, utc.wMonth,  utc.wDayOfWeek, utc.wDay,
                              utc.wHour, utc.wMinute, utc.wSecond,    utc.wMilliseconds};
  }

  // Pieces are handed out before the outcome is known, so after false the caller must discard what
  // it got. The view points into a buffer that the next read overwrites. An empty file succeeds
  // without a call to piece.
  bool ReadFileInPieces(const std::string& path, size_t max_bytes, size_t piece_bytes,
                        const std::function<bool(std::string_view)>& piece) override {
    HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    // Pipes and devices are refused, since they have no size to hold against the cap.
    bool ok = GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size) &&
              static_cast<uint64_t>(size.QuadPart) <= max_bytes;
    // At least 1, because a read of zero bytes would look like the end of the file; at most 1 GiB,
    // which fits a DWORD.
    std::string buffer(std::min<size_t>(std::max<size_t>(piece_bytes, 1), 1u << 30), '\0');
    size_t total = 0;
    while (ok) {
      DWORD got = 0;
      if (!::ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
        ok = false;
        break;
      }
      if (got == 0) break;
      total += got;
      // Counted again because others may extend the file during the read. With a cap of 10 and
      // reads of 8 and 8, the second makes 16 and is not handed out.
      ok = total <= max_bytes && piece(std::string_view(buffer.data(), got));
    }
    CloseHandle(file);
    return ok;
  }

  bool WriteFileAtomic(const std::string& path, std::string_view data,
                       std::string* error) override {
    const std::wstring target = WriteTarget(WidePath(path));
    const std::string shown = NativePath(path);
    // Read once, and used to refuse the write, to choose between replace and move, and to restore
    // the attributes. If a file appears after a miss here, the plain move fails instead of
    // overwriting it.
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        SetError(error, shown + " is no file");
        return false;
      }
      if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        SetError(error, shown + " is read-only");
        return false;
      }
    }
    const std::wstring temp = WidePath(
        TemporaryNameOf(NarrowFromWide(target), GetCurrentProcessId(), std::random_device{}()));
    // CREATE_NEW fails on a name already taken, so no existing file is truncated. No sharing keeps
    // others out until the handle is closed.
    HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      // Taken first, as building the message could change the last error.
      const DWORD code = GetLastError();
      SetError(error, code == ERROR_PATH_NOT_FOUND
                          ? "the folder " + FolderOf(shown) + " does not exist"
                          : "cannot write in " + FolderOf(shown));
      return false;
    }
    FILETIME now{};
    if (GetFileTime(file, nullptr, nullptr, &now)) RemoveStaleTemporaries(target, now);
    size_t written = 0;
    while (written < data.size()) {
      DWORD put = 0;
      // 2.5 MiB goes out as 1, 1 and 0.5 MiB; a short write just continues from where it stopped.
      const DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size() - written, 1u << 20));
      if (!::WriteFile(file, data.data() + written, chunk, &put, nullptr) || put == 0) break;
      written += put;
    }
    // Flushed before the swap, so the final name does not come to stand for data still in the
    // cache. The handle must also be closed before the swap, as it shares nothing.
    const bool complete = written == data.size() && FlushFileBuffers(file);
    // ReplaceFile keeps the replaced file's attributes and access rights; a new file is moved in.
    if (!CloseHandle(file) || !complete ||
        !(attributes != INVALID_FILE_ATTRIBUTES
              ? ReplaceFileW(target.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                             nullptr, nullptr) ||
                    MoveFileExW(temp.c_str(), target.c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
              : MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH))) {
      DeleteFileW(temp.c_str());
      SetError(error, "cannot write " + shown);
      return false;
    }
    // The attributes the user set (hidden, system), also where the replace took the new file's.
    if (attributes != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(target.c_str(), attributes);
    return true;
  }

  bool RemoveFile(const std::string& path) override {
    if (DeleteFileW(WidePath(path).c_str())) return true;
    const DWORD error = GetLastError();
    // A file that is already gone counts as removed.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  }

  bool CreateDirectories(const std::string& path) override {
    const std::string native = NativePath(path);
    // "C:/a/b" tries "C:\a" and then "C:\a\b". Failures are ignored, since a parent may exist
    // already; the check at the end decides.
    for (size_t pos = 1; pos <= native.size(); ++pos) {
      if (pos == native.size() || native[pos] == '\\') {
        const std::string prefix = native.substr(0, pos);
        // "C:" and "\\server\share" are no folders to create.
        if (prefix.size() == 2 && prefix[1] == ':') continue;
        CreateDirectoryW(WidePath(prefix).c_str(), nullptr);
      }
    }
    const DWORD attributes = GetFileAttributesW(WidePath(native).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }
};

}  // namespace

std::string NativePath(std::string_view path) {
  std::string native(path);
  std::replace(native.begin(), native.end(), '/', '\\');
  return native;
}

std::wstring WidePath(std::string_view path) {
  const std::string native = NativePath(path);
  if (native.empty()) return L"";
  const int size = static_cast<int>(native.size());
  // No byte yields more than one wide character, so the byte count is always enough room.
  std::wstring wide(static_cast<size_t>(size), L'\0');
  const int made = MultiByteToWideChar(CP_ACP, 0, native.data(), size, wide.data(), size);
  wide.resize(made > 0 ? static_cast<size_t>(made) : 0);
  return wide;
}

// The first call measures, the second converts. Characters the code page lacks become "?", so the
// result may not lead back to the same name.
std::string NarrowFromWide(std::wstring_view text) {
  if (text.empty()) return "";
  const int size = static_cast<int>(text.size());
  const int needed = WideCharToMultiByte(CP_ACP, 0, text.data(), size, nullptr, 0, "?", nullptr);
  std::string narrow(static_cast<size_t>(std::max(needed, 0)), '\0');
  const int made =
      WideCharToMultiByte(CP_ACP, 0, text.data(), size, narrow.data(), needed, "?", nullptr);
  narrow.resize(made > 0 ? static_cast<size_t>(made) : 0);
  return narrow;
}

std::string Utf8FileName(std::string_view path) {
  // Goes by way of UTF-16: in code page 1252 the byte E9 becomes U+00E9, then C3 A9.
  const std::wstring wide = WidePath(path);
  if (wide.empty()) return "";
  const int size = static_cast<int>(wide.size());
  const int needed =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(std::max(needed, 0)), '\0');
  const int made =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), needed, nullptr, nullptr);
  utf8.resize(made > 0 ? static_cast<size_t>(made) : 0);
  return utf8;
}

FileSystem& Win32FileSystem() {
  static Win32FileSystemImpl files;
  return files;
}

}  // namespace platform
