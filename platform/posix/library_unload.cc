#include "platform/library_unload.h"

namespace platform {

// The thread runtime is the system's own, shared with the process.
void ReleaseThreadStateAtUnload() {}

}  // namespace platform
