/*
 * Converts text between Windows-1252 and GTK's UTF-8, tidies captions and line ends, and turns the
 * main loop by hand.
 */
#include "platform/gtk/gtk_support.h"

#include <gtk/gtk.h>

#include <chrono>

#include "common/code_page.h"

namespace platform {
namespace gtk_module {

std::string ToUtf8(std::string_view text) { return common::Cp1252ToUtf8(text); }
std::string FromUtf8(const char* text) { return text == nullptr ? "" : common::Utf8ToCp1252(text); }

std::string Lines(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      // One '\n' per line end: "a\r\nb" and "a\rb" both give "a\nb".
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

void Pump() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

bool PumpUntil(const std::function<bool()>& done, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // The condition is tested before the clock, so a zero timeout still succeeds when it already
  // holds.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    // Sleeps 2 ms only when no event was handled, which keeps the wait from using a whole
    // processor.
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
  }
  return true;
}

std::string FileNameOf(std::string_view caption) {
  std::string name;
  for (char c : caption) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    name += plain ? c : '_';
  }
  return name.empty() ? "dialog" : name;
}

}  // namespace gtk_module
}  // namespace platform
