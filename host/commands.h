// The meterhost commands. Each returns the process exit code; errors of the user's own making
// print one clear message and give a non-zero code.
#ifndef HOST_COMMANDS_H_
#define HOST_COMMANDS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/output/bar_output.h"

namespace host {

struct HostContext {
  std::string folder;         // the host folder
  std::string plugin_folder;  // where Lumorav2.1.so and Rendel2.so are
  intptr_t state_answer = 1;
};

class MeterRunner;
// Every meter's title and text, its line breaks shown, UTF-8.
std::string RenderSnapshot(const MeterRunner& runner);

// "meterhost: " and the message on standard error.
void Fail(const std::string& message);
// The path from the root: relative ones are taken from the working directory.
std::string AbsolutePath(const std::string& path);

std::string DefaultHostFolder();
// plugins/ beside meterhost in a build, else the installed plug-in folder beside it.
std::string DefaultPluginFolder();

int InfoCommand(const HostContext& context, const std::string& plugin, const std::string& function);
struct AddRequest {
  std::string name, plugin, function;
  // What is not given stays as it is on a meter that exists, and is the default on a new one.
  std::optional<int64_t> interval_ms;
  std::optional<std::string> label;
  std::vector<std::string> plugin_keys;  // KEY=VALUE
};
int AddCommand(const HostContext& context, const AddRequest& request);
// names_only: one name a line, as it is stored (for completion).
int ListCommand(const HostContext& context, bool names_only);
int RemoveCommand(const HostContext& context, const std::string& name);
int ConfigureCommand(const HostContext& context, const std::string& name);
int PluginConfigureCommand(const HostContext& context, const std::string& plugin);
int SearchCommand(const HostContext& context);
int ShowCommand(const HostContext& context, const std::vector<std::string>& names);
int LiveCommand(const HostContext& context);
// Ends when the bar's end of standard output goes away; with end_with_input also at the end of
// standard input, which it then reads.
int StreamCommand(const HostContext& context, const std::string& name, BarFormat format,
                  size_t max_chars, bool end_with_input);
int FilesCommand(const HostContext& context, const std::string& folder, BarFormat format,
                 size_t max_chars);

}  // namespace host

#endif  // HOST_COMMANDS_H_
