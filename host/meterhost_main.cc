// meterhost: loads the meter plug-ins and shows their meters on a Linux desktop.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "host/host_callback.h"
#include "host/plugin_loader.h"
#include "host/text_output.h"

namespace {

std::string ExecutableFolder() {
  char buffer[4096];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return ".";
  std::string path(buffer, static_cast<size_t>(length));
  return path.substr(0, path.find_last_of('/'));
}

void PrintLine(const std::string& label, const char* text) {
  std::printf("%-18s %s\n", label.c_str(),
              text == nullptr ? "(null)" : host::DisplayText(text, false).c_str());
}

int ShowInfo(const std::string& plugin_path, const std::string& function) {
  std::string error;
  auto plugin = host::LoadedPlugin::Open(plugin_path, &error);
  if (!plugin) {
    std::fprintf(stderr, "meterhost: %s\n", error.c_str());
    return 1;
  }
  const host::PluginExports& e = plugin->exports();
  e.sethostcallback(host::HostWindowProcedure());
  std::printf("%-18s %d\n", "dlltype", e.dlltype());
  PrintLine("init", e.init());
  if (e.getinfo != nullptr) {
    for (int index = 0; index <= 4; ++index) PrintLine("getinfo " + std::to_string(index), e.getinfo(index));
  }
  if (e.actionsprovided != nullptr) PrintLine("actionsprovided", e.actionsprovided());
  const int32_t meter_id = e.dllstartup(1, 0);
  std::printf("%-18s %d\n", "dllstartup", meter_id);
  if (!function.empty()) {
    MeterFunctionFn meter = plugin->MeterFunction(function);
    if (meter == nullptr) {
      std::fprintf(stderr, "meterhost: %s offers no meter function %s\n", plugin_path.c_str(),
                   function.c_str());
      return 1;
    }
    PrintLine(function, meter(meter_id));
  }
  e.dllshutdown(meter_id);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string plugins = ExecutableFolder() + "/plugins";
  host::SetHostAnswers(1, ExecutableFolder());
  std::string plugin = plugins + "/Lumorav2.1.so";
  std::string function = "GetSendung";
  if (argc >= 3 && std::string(argv[1]) == "info") {
    plugin = argv[2];
    function = argc >= 4 ? argv[3] : "";
  }
  return ShowInfo(plugin, function);
}
