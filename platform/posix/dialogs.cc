/*
 * Forwards dialogs and choosers to the GTK backend; without one, RunDialog answers -1 and the
 * choosers nullopt.
 */
#include "platform/gtk_backend.h"
#include "platform/posix/posix_services.h"

namespace platform {
namespace {

// Dialogs on GTK when the module loads and a display opens; otherwise nothing is shown.
class PosixDialogsImpl final : public Dialogs {
 public:
  int RunDialog(const DialogTemplate& dialog, const DialogProcedure& procedure, intptr_t) override {
    GtkBackend* gtk = Gtk();
    return gtk == nullptr ? -1 : gtk->RunDialog(dialog, procedure);
  }
  std::optional<std::string> ChooseFolder() override {
    GtkBackend* gtk = Gtk();
    return gtk == nullptr ? std::nullopt : gtk->ChooseFolder();
  }
  std::optional<std::string> ChooseOpenFile(const FileFilter& filter, size_t max_chars) override {
    GtkBackend* gtk = Gtk();
    return gtk == nullptr ? std::nullopt : gtk->ChooseOpenFile(filter, max_chars);
  }

 private:
  // Looked up on every call and not kept, because Available() depends on the calling thread: one
  // thread may get the backend while another gets null. LoadGtkBackend's null must be tested
  // first.
  static GtkBackend* Gtk() {
    GtkBackend* gtk = LoadGtkBackend();
    return gtk != nullptr && gtk->Available() ? gtk : nullptr;
  }
};

}  // namespace

Dialogs& PosixDialogs() {
  static PosixDialogsImpl dialogs;
  return dialogs;
}

}  // namespace platform
