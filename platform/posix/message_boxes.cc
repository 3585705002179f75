#include <cstdio>

#include "common/code_page.h"
#include "platform/gtk_backend.h"
#include "platform/posix/posix_services.h"

namespace platform {
namespace {

// A GTK box when a display is there; otherwise the console stand-in: caption and text on
// stderr, answering OK, or No for a question.
class ConsoleMessageBoxes final : public MessageBoxes {
 public:
  MessageAnswer Show(std::string_view text, std::string_view caption, MessageButtons buttons,
                     MessageIcon icon) override {
    // A GTK box when a display is there.
    if (GtkBackend* gtk = LoadGtkBackend(); gtk != nullptr && gtk->Available()) {
      if (auto answer = gtk->ShowMessage(text, caption, buttons, icon)) return *answer;
    }
    const std::string line =
        "[" + common::Cp1252ToUtf8(caption) + "] " + common::Cp1252ToUtf8(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    return buttons == MessageButtons::kYesNo ? MessageAnswer::kNo : MessageAnswer::kOk;
  }
};

}  // namespace

MessageBoxes& PosixMessageBoxes() {
  static ConsoleMessageBoxes boxes;
  return boxes;
}

}  // namespace platform
