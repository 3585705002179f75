#ifndef PLATFORM_MESSAGE_BOXES_H_
#define PLATFORM_MESSAGE_BOXES_H_

#include <string_view>

namespace platform {

enum class MessageButtons { kOk, kYesNo };
enum class MessageIcon { kNone, kStop, kQuestion, kExclamation, kInformation };
// Values of the platform's answer codes.
enum class MessageAnswer { kOk = 1, kCancel = 2, kYes = 6, kNo = 7 };

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // Shows a modal box without an owner window; texts are Windows-1252.
  virtual MessageAnswer Show(std::string_view text, std::string_view caption,
                             MessageButtons buttons, MessageIcon icon) = 0;
};

}  // namespace platform

#endif  // PLATFORM_MESSAGE_BOXES_H_
