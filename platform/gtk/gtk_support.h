// Small helpers of the GTK module: text conversion at the toolkit's boundary and running the
// main loop for a while.
#ifndef PLATFORM_GTK_GTK_SUPPORT_H_
#define PLATFORM_GTK_GTK_SUPPORT_H_

#include <functional>
#include <string>
#include <string_view>

namespace platform {
namespace gtk_module {

// How long a scripted step waits for the toolkit to settle; generous, since a loaded machine
// running sanitizer builds in parallel can take seconds.
inline constexpr int kSettleMs = 20000;

std::string ToUtf8(std::string_view text);
std::string FromUtf8(const char* text);
// Both "\r\n" and a lone "\r" end a line.
std::string Lines(std::string_view text);
// Handles the pending events.
void Pump();
// Runs the main loop until done() or the time is up.
bool PumpUntil(const std::function<bool()>& done, int timeout_ms);
// A caption as a file name: letters and digits kept, anything else '_'.
std::string FileNameOf(std::string_view caption);

}  // namespace gtk_module
}  // namespace platform

#endif  // PLATFORM_GTK_GTK_SUPPORT_H_
