// The scripted dialog fake. Each RunDialog plays the next queued script against a dialog that
// holds every control's state; choosers answer from queues. Mistakes of a script (no script, a
// dialog left open, an action on an ended dialog, a chooser with no answer) fail the running test.
//
//   platform::FakePlatform fake;
//   fake.dialogs.Script("GetSendung", [](platform::DialogUser& user) {
//     user.Type(1002, "3");
//     user.Click(1007);  // the procedure ends the dialog
//   });
//   fake.message_boxes.AnswerNext(platform::MessageAnswer::kYes);  // boxes shown meanwhile
//   fake.dialogs.AnswerFolder("/srv/xmltv");                       // choosers
//   ShowTheDialog(fake.platform);
//   EXPECT_EQ(fake.dialogs.shown().back().result, 1);
#ifndef PLATFORM_FAKE_FAKE_DIALOGS_H_
#define PLATFORM_FAKE_FAKE_DIALOGS_H_

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialog_user.h"
#include "platform/dialogs.h"

namespace platform {

// One running dialog: the procedure's Dialog and the script's DialogUser over the same state.
//
// Besides the rules of dialogs.h: after kInit the dialog is shown and activated (kActivate); the
// focus then goes to the first enabled control that takes focus unless the procedure set it.
// While deactivated no control has the focus; on Activate a procedure that restores nothing gets
// the first control focused, so its own save-and-restore step is what a test sees.
class FakeDialog final : public Dialog, public DialogUser {
 public:
  FakeDialog(const DialogTemplate& dialog, const DialogProcedure& procedure);

  // Sends kInit and kActivate.
  void Start();
  bool ended() const { return ended_; }
  int result() const { return result_; }
  const DialogTemplate& dialog_template() const { return template_; }
  // Every message the procedure received, in order.
  const std::vector<DialogMessage>& messages() const { return messages_; }
  bool active() const { return active_; }

  // Dialog
  std::string Text(int id) override;
  void SetText(int id, std::string_view text) override;
  bool Checked(int id) override;
  void Check(int id, bool checked) override;
  void Enable(int id, bool enabled) override;
  int Add(int id, std::string_view text) override;
  void Insert(int id, int index, std::string_view text) override;
  void Delete(int id, int index) override;
  void Clear(int id) override;
  int Count(int id) override;
  std::string ItemText(int id, int index) override;
  int Selection(int id) override;
  void Select(int id, int index) override;
  int TopIndex(int id) override;
  void SetTopIndex(int id, int index) override;
  int Focus() override { return focus_; }
  void SetFocus(int id) override;
  void End(int result) override;

  // DialogUser
  void Type(int id, std::string_view text) override;
  void Click(int id) override;
  void Choose(int id, int index) override;
  void DoubleClick(int id, int index) override;
  void Scroll(int id, int top_index) override;
  void FocusOn(int id) override;
  void Deactivate() override;
  void Activate() override;
  void Close() override;
  void PressEnter() override;
  void PressEscape() override;
  bool IsOpen() override { return !ended_; }
  bool Exists(int id) override { return Find(id) != nullptr; }
  bool Enabled(int id) override;

 private:
  struct Control {
    const ControlTemplate* source = nullptr;
    std::string text;
    bool checked = false;
    bool enabled = true;
    std::vector<std::string> items;
    int selection = -1;
    int top = 0;
    size_t group = 0;  // option buttons: index of the group's first button
  };

  Control* Find(int id);
  Control* FindKind(int id, bool lists_only);
  // False, failing the test, once the dialog has ended.
  bool Running(const char* action);
  // The control a user action may reach: exists, is enabled and the dialog still runs.
  Control* UserTarget(int id, const char* action);
  void Send(const DialogMessage& message);
  void Command(int id, int code) { Send({DialogMessageType::kCommand, id, code}); }
  void FocusFirst();
  int MaxTop(const Control& control) const;

  const DialogTemplate& template_;
  const DialogProcedure& procedure_;
  std::vector<Control> controls_;
  std::vector<DialogMessage> messages_;
  int focus_ = 0;
  bool focus_set_ = false;
  bool active_ = false;
  bool ended_ = false;
  int result_ = -1;
};

struct ShownDialog {
  std::string caption;
  intptr_t owner = 0;
  int result = -1;
  std::vector<DialogMessage> messages;
};

struct FileRequest {
  std::string filter_name;
  std::string pattern;
  size_t max_chars = 0;
};

class FakeDialogs final : public Dialogs {
 public:
  // The next dialog plays this script; with a caption, the dialog must carry it.
  void Script(DialogScript script);
  void Script(std::string caption, DialogScript script);
  // Answers for the next choosers, in order; nullopt is a cancel.
  void AnswerFolder(std::optional<std::string> folder) { folders_.push_back(std::move(folder)); }
  void AnswerFile(std::optional<std::string> path) { files_.push_back(std::move(path)); }
  // As without a display: dialogs answer -1 unplayed, choosers nullopt.
  bool headless = false;

  const std::vector<ShownDialog>& shown() const { return shown_; }
  int folder_requests() const { return folder_requests_; }
  const std::vector<FileRequest>& file_requests() const { return file_requests_; }
  // Scripts and answers not used yet.
  size_t pending() const { return scripts_.size() + folders_.size() + files_.size(); }

  int RunDialog(const DialogTemplate& dialog, const DialogProcedure& procedure,
                intptr_t owner) override;
  std::optional<std::string> ChooseFolder() override;
  std::optional<std::string> ChooseOpenFile(const FileFilter& filter, size_t max_chars) override;

 private:
  struct Pending {
    std::optional<std::string> caption;
    DialogScript script;
  };
  std::deque<Pending> scripts_;
  std::deque<std::optional<std::string>> folders_;
  std::deque<std::optional<std::string>> files_;
  std::vector<ShownDialog> shown_;
  int folder_requests_ = 0;
  std::vector<FileRequest> file_requests_;
};

// Fails the running test (or aborts outside one) with the message.
void FailFakeScript(const std::string& message);

}  // namespace platform

#endif  // PLATFORM_FAKE_FAKE_DIALOGS_H_
