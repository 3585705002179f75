/*
 * Reads, writes, deletes and inspects files through the Win32 ANSI calls. Paths pass through
 * NativePath first, and failures come back as false or an empty optional without a reason.
 * Whole-file reading and replacing are handed to shared helpers, while reading in pieces runs its
 * own loop here. The object holds no state, so calls need no particular order.
 */
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/whole_file.h"
#include "platform/win32/win32_services.h"

namespace platform {
namespace {

class Win32FileSystemImpl final : public FileSystem {
 public:
  bool IsRegularFile(const std::string& path) override {
    const DWORD attributes = GetFileAttributesA(NativePath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }

  std::optional<common::SystemTime> ModifiedTimeUtc(const std::string& path) override {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(NativePath(path).c_str(), GetFileExInfoStandard, &data)) {
      return std::nullopt;
    }
    SYSTEMTIME utc{};
    if (!FileTimeToSystemTime(&data.ftLastWriteTime, &utc)) return std::nullopt;
    return common::SystemTime{utc.wYear, utc.wMonth,  utc.wDayOfWeek, utc.wDay,
                              utc.wHour, utc.wMinute, utc.wSecond,    utc.wMilliseconds};
  }

  std::optional<std::string> ReadFile(const std::string& path, size_t max_bytes) override {
    bool missing = false;
    return ReadWholeFile(NativePath(path), max_bytes, &missing);
  }

  bool ReadFileInPieces(const std::string& path, size_t max_bytes, size_t piece_bytes,
                        const std::function<bool(std::string_view)>& piece) override {
    HANDLE file =
        CreateFileA(NativePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    // Refuses an oversized file before a piece is delivered. The file is shared for writing and
    // may still grow, so the loop checks the running total again.
    bool ok = GetFileSizeEx(file, &size) && static_cast<uint64_t>(size.QuadPart) <= max_bytes;
    // At least 1 byte, since a read of 0 bytes would look like the end of the file; at most 1 GiB,
    // which fits the DWORD count.
    std::string buffer(std::min<size_t>(std::max<size_t>(piece_bytes, 1), 1u << 30), '\0');
    size_t total = 0;
    while (ok) {
      DWORD got = 0;
      if (!::ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
        ok = false;
        break;
      }
      // End of file, with ok still true: an empty file succeeds without a call to piece.
      if (got == 0) break;
      total += got;
      // A false from piece stops the reading and makes the result false. Pieces handed over before
      // a failure aren't taken back, so the caller must discard them.
      ok = total <= max_bytes && piece(std::string_view(buffer.data(), got));
    }
    CloseHandle(file);
    return ok;
  }

  bool WriteFileAtomic(const std::string& path, std::string_view data) override {
    return ReplaceFileContents(NativePath(path), data);
  }

  bool RemoveFile(const std::string& path) override {
    const std::string native = NativePath(path);
    if (DeleteFileA(native.c_str())) return true;
    const DWORD error = GetLastError();
    // A file that is already absent counts as removed.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  }

  bool CreateDirectories(const std::string& path) override {
    const std::string native = NativePath(path);
    // "C:\a\b" gives the prefixes "C:" (skipped), "C:\a" and "C:\a\b", parents first, because
    // CreateDirectoryA makes one level at a time.
    for (size_t pos = 1; pos <= native.size(); ++pos) {
      if (pos == native.size() || native[pos] == '\\') {
        const std::string prefix = native.substr(0, pos);
        // "C:" and "\\server\share" are no folders to create.
        if (prefix.size() == 2 && prefix[1] == ':') continue;
        CreateDirectoryA(prefix.c_str(), nullptr);
      }
    }
    // Results in the loop are ignored, since an existing folder fails there too; what counts is
    // whether the full path is a directory now.
    const DWORD attributes = GetFileAttributesA(native.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }
};

}  // namespace

FileSystem& Win32FileSystem() {
  static Win32FileSystemImpl files;
  return files;
}

}  // namespace platform
