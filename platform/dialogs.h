// Modal dialogs, folder and file choosers. The dialog model is built on this interface.
#ifndef PLATFORM_DIALOGS_H_
#define PLATFORM_DIALOGS_H_

namespace platform {

class Dialogs {
 public:
  virtual ~Dialogs() = default;
};

}  // namespace platform

#endif  // PLATFORM_DIALOGS_H_
