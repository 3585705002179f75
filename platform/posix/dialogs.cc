#include "platform/posix/posix_services.h"

namespace platform {
namespace {

class PosixDialogsImpl final : public Dialogs {};

}  // namespace

Dialogs& PosixDialogs() {
  static PosixDialogsImpl* dialogs = new PosixDialogsImpl;
  return *dialogs;
}

}  // namespace platform
