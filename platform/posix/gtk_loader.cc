// Finds and loads the GTK module once per process. It is never unloaded: a library that brought
// GTK in crashes when it is loaded again.
#include "platform/gtk_backend.h"
#include "platform/modules.h"

namespace platform {
namespace {

GtkBackend* Load() {
  using Entry = GtkBackend* (*)();
  auto entry = reinterpret_cast<Entry>(NativeModules().Find(kGtkModuleName, kGtkModuleEntry));
  return entry == nullptr ? nullptr : entry();
}

}  // namespace

GtkBackend* LoadGtkBackend() {
  static GtkBackend* backend = Load();
  return backend;
}

}  // namespace platform
