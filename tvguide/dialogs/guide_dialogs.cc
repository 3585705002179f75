#include "tvguide/dialogs/guide_dialogs.h"

namespace tvguide::dialog_internal {

void FocusMemory::Track(platform::Dialog& dialog, const platform::DialogMessage& message) {
  if (message.type == platform::DialogMessageType::kDeactivate) {
    saved_ = dialog.Focus();
  } else if (message.type == platform::DialogMessageType::kActivate && saved_ != 0) {
    dialog.SetFocus(saved_);
  }
}

std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace tvguide::dialog_internal
