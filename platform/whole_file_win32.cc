/*
 * Reads a file through a handle in 64 KiB pieces up to a byte limit, and replaces one by writing a
 * new file next to it and moving that over the path. The old file stays in place until the new one
 * is written, flushed and closed.
 */
#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <random>

#include "platform/whole_file.h"

namespace platform {

std::optional<std::string> ReadWholeFile(const std::string& path, size_t max_bytes, bool* missing) {
  *missing = false;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    // Fetched at once, since a later system call may overwrite the thread's last error.
    const DWORD error = GetLastError();
    *missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    return std::nullopt;
  }
  std::string data;
  char buffer[1 << 16];
  bool ok = true;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
      ok = false;
      break;
    }
    // A successful read of zero bytes is the end of the file.
    if (got == 0) break;
    if (data.size() + got > max_bytes) {
      ok = false;
      break;
    }
    data.append(buffer, got);
  }
  CloseHandle(file);
  if (!ok) return std::nullopt;
  return data;
}

bool ReplaceFileContents(const std::string& path, std::string_view data) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
    return false;
  }
  const std::string temp = path + ".tmp" + std::to_string(GetCurrentProcessId()) + "_" +
                           std::to_string(std::random_device{}());
  HANDLE file = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  size_t written = 0;
  while (written < data.size()) {
    DWORD put = 0;
    // WriteFile takes a 32-bit count, so the rest is capped at 1 MiB a call: 2.5 MiB goes out as
    // 1, 1 and 0.5.
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size() - written, 1u << 20));
    if (!WriteFile(file, data.data() + written, chunk, &put, nullptr) || put == 0) break;
    written += put;
  }
  const bool complete = written == data.size() && FlushFileBuffers(file);
  // The order matters: the handle was opened without sharing, so the move would fail while it is
  // open. CloseHandle also runs when the write was incomplete, and the move is then skipped.
  if (!CloseHandle(file) || !complete ||
      !MoveFileExA(temp.c_str(), path.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DeleteFileA(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace platform
#endif  // _WIN32
