/*
 * Matches a process by name; an empty name is turned away first, because it would equal an entry's
 * unreadable, hence empty, executable name.
 */
#include "platform/process_table.h"

#include "common/ascii_text.h"

namespace platform {

bool ProcessNameMatches(const ProcessEntry& entry, const std::string& name) {
  if (name.empty()) return false;
  return common::EqualsIgnoringAsciiCase(entry.executable_name, name) ||
         common::EqualsIgnoringAsciiCase(entry.command_name, name) ||
         common::EqualsIgnoringAsciiCase(entry.first_argument, name);
}

}  // namespace platform
