/*
 * This drives the plug-ins through a real host window, the current user's registry and a message
 * loop, and photographs their dialogs. Start creates the window and ties it to the Host; from then
 * on its window procedure passes application messages to Answer. A modal dialog blocks the thread
 * that opens it, so ShowAndClose lets a second thread find the window, save it with SavePng and
 * post the messages that close it. RunDialogs goes through the dialogs this way and ends with a
 * check of registry key deletion.
 */
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
// After the sockets:
#include <windows.h>
#include <zlib.h>

#include <cstdio>
#include <cwctype>
#include <fstream>
#include <vector>

#include "include/meter_plugin.h"
#include "tests/scenario/scenario_platform.h"

namespace scenario {
namespace {

constexpr const wchar_t* kHostClass = L"MetersScenarioHost";
constexpr UINT_PTR kStepTimer = 1;

LRESULT CALLBACK HostProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* host = reinterpret_cast<Host*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Messages below WM_USER belong to the system and get default handling, as does everything that
  // arrives during creation, when the window has no Host yet.
  if (host != nullptr && message >= WM_USER) return host->Answer(message);
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

Library::~Library() {
  if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
}

bool Library::Open(const std::string& path) {
  handle_ = LoadLibraryA(path.c_str());
  return handle_ != nullptr;
}

void* Library::Symbol(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

Host::~Host() {
  if (window_ != 0) DestroyWindow(reinterpret_cast<HWND>(window_));
}

bool Host::Start() {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Serious Samurize\\General", 0, nullptr, 0,
                      KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  // The size counts the terminating null too, as REG_SZ data requires.
  RegSetValueExA(key, "DirPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder_.c_str()),
                 static_cast<DWORD>(folder_.size() + 1));
  RegCloseKey(key);
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = HostProcedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = kHostClass;
  // The result can be ignored: a class registered by an earlier Host still serves, and without a
  // class the window creation below fails.
  RegisterClassW(&window_class);
  HWND window = CreateWindowExW(0, kHostClass, L"Host", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (window == nullptr) return false;
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  window_ = reinterpret_cast<intptr_t>(window);
  return true;
}

void Host::Attach(const Library&) {}

void Host::Pump() {
  MSG message;
  // The null window takes messages for every window of this thread, so windows a plug-in created
  // on it are served too.
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void Host::Every(int interval_ms, int max_calls, const std::function<bool()>& step) {
  HWND window = reinterpret_cast<HWND>(window_);
  SetTimer(window, kStepTimer, static_cast<UINT>(interval_ms), nullptr);
  int calls = 0;
  MSG message;
  // The loop ends on WM_QUIT, which gives 0, and on an error, which gives -1. Between timer ticks
  // it blocks here and dispatches other messages as usual.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (message.hwnd == window && message.message == WM_TIMER && message.wParam == kStepTimer) {
      // The count is tested before step runs: with max_calls 2, the third tick raises calls to 3
      // and ends the loop without a third step.
      if (++calls > max_calls || !step()) break;
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  KillTimer(window, kStepTimer);
}

intptr_t Host::Answer(uint32_t message) {
  if (message == kHostStateQueryMessage) return 0;
  if (message == kHostFolderMessage) return reinterpret_cast<intptr_t>(folder_.c_str());
  if (message == kHostRedrawMessage) ++redraws_;
  return 0;
}

std::string WriteStandInGrabber(const std::string& folder, const std::string& guide_source) {
  const std::string path = folder + "grab.cmd";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "@copy /y \"" << guide_source << "\" guide.xml >nul\r\n";
  // Closing flushes the script, so the test below also sees a write that failed late.
  out.close();
  return out ? path : "";
}

FeedServer::FeedServer(std::string body) : body_(std::move(body)) {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
  SOCKET fd = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (fd == INVALID_SOCKET) return;
  // Port 0 asks the system for a free port, which getsockname then writes back into address. If a
  // step fails, port() stays 0 and no thread is started.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int size = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    closesocket(fd);
    return;
  }
  socket_ = static_cast<intptr_t>(fd);
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

FeedServer::~FeedServer() {
  stop_ = true;
  // Serve notices stop_ within about a tenth of a second when idle; only after the join may the
  // socket it waits on be closed.
  if (thread_.joinable()) thread_.join();
  if (socket_ != -1) closesocket(static_cast<SOCKET>(socket_));
}

void FeedServer::Serve() {
  const std::string answer =
      "HTTP/1.0 200 OK\r\nContent-Type: application/rss+xml; charset=utf-8"
      "\r\nContent-Length: " +
      std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_;
  const SOCKET listening = static_cast<SOCKET>(socket_);
  while (!stop_) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(listening, &readable);
    // 100000 microseconds, so the loop looks at stop_ ten times a second. select may change the
    // set, which is why it is filled anew on each pass.
    timeval wait{0, 100000};
    if (select(0, &readable, nullptr, nullptr, &wait) <= 0) continue;
    SOCKET client = accept(listening, nullptr, nullptr);
    if (client == INVALID_SOCKET) continue;
    char request[4096];
    static_cast<void>(recv(client, request, sizeof request, 0));
    size_t sent = 0;
    while (sent < answer.size()) {
      const int put = send(client, answer.data() + sent, static_cast<int>(answer.size() - sent), 0);
      if (put <= 0) break;
      sent += static_cast<size_t>(put);
    }
    // Ends the sending side first, so that the client sees the end of the data after the last
    // byte.
    shutdown(client, SD_SEND);
    closesocket(client);
  }
}

namespace {

// Appends four bytes, highest first, as PNG stores its numbers: 1280 is 0x500 and becomes 00 00 05
// 00.
void PutBigEndian(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xff);
}

// The length counts the data alone, while the checksum covers the four type letters and the data.
// IEND thus has length 0 but still a checksum over its name.
void PutChunk(std::string& out, const char* type, const std::string& data) {
  PutBigEndian(out, static_cast<uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  out += body;
  PutBigEndian(out, static_cast<uint32_t>(
                        crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

// The window as it is on the screen, as a PNG file.
bool SavePng(HWND window, const std::string& path) {
  RECT rect{};
  if (!GetWindowRect(window, &rect)) return false;
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return false;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  // Copied from the screen rather than drawn by the window, so anything lying over it is in the
  // picture too.
  BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
  // GetDIBits requires that the bitmap is not selected into a device context, so the old one goes
  // back first.
  SelectObject(memory, old);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  // At four bytes a pixel the rows need no padding, so pixel x of row y begins at (y * width + x)
  // * 4.
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  const int rows = GetDIBits(memory, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  if (rows != height) return false;

  std::string raw;
  // Each row is a filter byte and three bytes per pixel: a 200 x 100 window needs 100 * 601 =
  // 60100 bytes.
  raw.reserve(static_cast<size_t>(height) * (width * 3 + 1));
  for (int y = 0; y < height; ++y) {
    raw += '\0';  // no filter
    for (int x = 0; x < width; ++x) {
      const uint8_t* bgra = &pixels[(static_cast<size_t>(y) * width + x) * 4];
      // GDI stores blue, green, red and a fourth byte; PNG wants red, green, blue, so the order is
      // turned and the fourth is dropped.
      raw += static_cast<char>(bgra[2]);
      raw += static_cast<char>(bgra[1]);
      raw += static_cast<char>(bgra[0]);
    }
  }
  // compressBound gives the largest size the result can have; compress then replaces it with the
  // real one, to which the buffer is cut below.
  uLongf packed_size = compressBound(raw.size());
  std::string packed(packed_size, '\0');
  if (compress(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
               reinterpret_cast<const Bytef*>(raw.data()), raw.size()) != Z_OK) {
    return false;
  }
  packed.resize(packed_size);
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string header;
  PutBigEndian(header, static_cast<uint32_t>(width));
  PutBigEndian(header, static_cast<uint32_t>(height));
  // The length is given because the text holds null bytes and would otherwise end at the first.
  // With width and height the header comes to 4 + 4 + 5 = 13 bytes.
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", packed);
  PutChunk(png, "IEND", "");
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(png.data(), static_cast<std::streamsize>(png.size()));
  return static_cast<bool>(out);
}

// Passed through EnumWindows: process is the input, window the result, which stays null when
// nothing matches.
struct Found {
  DWORD process;
  HWND window;
};

BOOL CALLBACK FindDialog(HWND window, LPARAM param) {
  auto* found = reinterpret_cast<Found*>(param);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  wchar_t name[16] = {};
  GetClassNameW(window, name, 16);
  // #32770 is the system's class for dialogs and message boxes. The process test keeps other
  // programs' dialogs out, and FALSE stops the enumeration at the first match.
  if (process == found->process && IsWindowVisible(window) && std::wstring(name) == L"#32770") {
    found->window = window;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK ClickClosingButton(HWND child, LPARAM) {
  wchar_t text[64] = {};
  GetWindowTextW(child, text, 64);
  std::wstring name = text;
  // Lowered so that the comparisons below ignore case.
  for (wchar_t& c : name) c = static_cast<wchar_t>(towlower(c));
  wchar_t kind[16] = {};
  GetClassNameW(child, kind, 16);
  const bool button = std::wstring(kind) == L"Button";
  // "schlie" is searched anywhere in the text, so "&Schließen" matches with its shortcut mark; the
  // other names must match whole.
  if (button && (name == L"okay" || name == L"ok" || name == L"&ok" || name == L"abbrechen" ||
                 name.find(L"schlie") != std::wstring::npos)) {
    PostMessageW(child, BM_CLICK, 0, 0);
    return FALSE;
  }
  return TRUE;
}

// Closes a dialog or message box as a user would: the close box, No, Cancel, then a button
// that ends it (a dialog that keeps itself open on Cancel).
void Close(HWND window) {
  // Messages are posted, not sent: the window belongs to the thread that opened it, and sending
  // would make this one wait until they are handled.
  PostMessageW(window, WM_CLOSE, 0, 0);
  // Each pass gives the previous message 300 ms to work before trying the next. The fourth only
  // waits and checks, so the function gives up after about 1.2 seconds.
  for (int attempt = 0; attempt < 4; ++attempt) {
    Sleep(300);
    if (!IsWindow(window)) return;
    if (attempt == 0) PostMessageW(window, WM_COMMAND, IDNO, 0);
    if (attempt == 1) PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    if (attempt == 2) EnumChildWindows(window, ClickClosingButton, 0);
  }
}

// Runs the call, which shows dialogs modally; every dialog or message box it shows is saved as
// name-N.png and closed. The number of windows seen.
int ShowAndClose(const std::function<void()>& call, const std::string& name) {
  std::atomic<bool> done{false};
  std::atomic<int> seen{0};
  std::thread watcher([&] {
    int waited = 0;
    HWND last = nullptr;
    // Only idle polls count towards the 30 seconds; the time spent on photographing and closing a
    // window is left out.
    while (!done && waited < 30000) {
      Found found{GetCurrentProcessId(), nullptr};
      EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&found));
      // A window that would not close is not photographed again and again. Only the latest is
      // remembered, so a dialog that is found again after a message box counts a second time.
      if (found.window == nullptr || found.window == last) {
        Sleep(50);
        waited += 50;
        continue;
      }
      last = found.window;
      Sleep(700);  // drawn
      const int number = ++seen;
      wchar_t caption[256] = {};
      GetWindowTextW(found.window, caption, 256);
      SavePng(found.window, name + "-" + std::to_string(number) + ".png");
      RECT rect{};
      GetWindowRect(found.window, &rect);
      std::printf("picture %s-%d: %ld x %ld\n", name.c_str(), number, rect.right - rect.left,
                  rect.bottom - rect.top);
      Close(found.window);
    }
  });
  // This blocks until the dialogs are closed, which is the watcher's work, so the watcher must be
  // running before it.
  call();
  done = true;
  // The watcher may still be busy with a window; seen is final only after it has ended.
  watcher.join();
  return seen.load();
}

}  // namespace

int RunDialogs(Host&, const Library& guide, const Library& news, int32_t show_meter,
               int32_t progress_meter, int32_t news_meter, const std::string& folder) {
  const std::string prefix = folder + "\\";
  auto configure_guide = guide.Get<ConfigureFn>("configure");
  auto configure_news = news.Get<ConfigureFn>("configure");
  auto source_guide = guide.Get<SourceConfigureFn>("source_configure");
  auto source_news = news.Get<SourceConfigureFn>("source_configure");
  auto action = guide.Get<ActionFn>("action");
  struct Shown {
    const char* name;
    std::function<void()> call;
  };
  const std::vector<Shown> dialogs = {
      {"guide-configuration", [&] { configure_guide(); }},
      {"show-meter", [&] { source_guide(show_meter, "GetSendung"); }},
      {"progress-meter", [&] { source_guide(progress_meter, "ShowInProgress"); }},
      {"programme-search", [&] { action(0, 5001, 0, 0, 0, 0, 0, 0, 0, 0, 0); }},
      {"news-disk-cache", [&] { configure_news(); }},
      {"news-settings", [&] { source_news(news_meter, "GetNews"); }},
  };
  int failed = 0;
  for (const Shown& dialog : dialogs) {
    // A dialog that does not show is reported and the rest still run, so one run names all that
    // failed.
    if (ShowAndClose(dialog.call, prefix + dialog.name) == 0) {
      std::printf("no dialog: %s\n", dialog.name);
      failed = 1;
    }
  }

  // DELREGKEY deletes a key without subkeys and refuses one with.
  HKEY key = nullptr;
  RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\MetersScenario\\Leaf", 0, nullptr, 0, KEY_WRITE,
                  nullptr, &key, nullptr);
  RegCloseKey(key);
  auto delete_key = guide.Get<int32_t(METER_CALL*)(intptr_t*, const char**)>("DELREGKEY");
  intptr_t root = HKEY_CURRENT_USER_VALUE;
  const char* parent = "Software\\MetersScenario";
  const char* leaf = "Software\\MetersScenario\\Leaf";
  // The order matters: the parent must be refused while Leaf exists, and can go once Leaf is
  // deleted. A full pass also removes both test keys from the registry.
  const int32_t refused = delete_key(&root, &parent);
  const int32_t deleted = delete_key(&root, &leaf);
  const int32_t parent_deleted = delete_key(&root, &parent);
  std::printf("DELREGKEY: with a subkey %d, leaf %d, then the parent %d\n", refused, deleted,
              parent_deleted);
  // 0 means deleted, so the expected results are non-zero, 0 and 0.
  if (refused == 0 || deleted != 0 || parent_deleted != 0) failed = 1;
  return failed;
}

}  // namespace scenario
#endif  // _WIN32
