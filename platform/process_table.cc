#include "platform/process_table.h"

namespace platform {
namespace {

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

bool ProcessNameMatches(const ProcessEntry& entry, const std::string& name) {
  if (name.empty()) return false;
  return EqualsIgnoringCase(entry.executable_name, name) ||
         EqualsIgnoringCase(entry.command_name, name) ||
         EqualsIgnoringCase(entry.first_argument, name);
}

}  // namespace platform
