#include "platform/temporary_names.h"

#include <algorithm>

namespace platform {
namespace {

bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string TemporaryNameOf(std::string_view path, uint64_t process, uint64_t number) {
  return std::string(path) + ".tmp" + std::to_string(process) + "_" + std::to_string(number);
}

bool IsTemporaryNameOf(std::string_view name, std::string_view base) {
  if (name.size() <= base.size() + 4 || name.substr(0, base.size()) != base ||
      name.substr(base.size(), 4) != ".tmp") {
    return false;
  }
  const std::string_view rest = name.substr(base.size() + 4);
  const size_t underscore = rest.find('_');
  return underscore != std::string_view::npos && AllDigits(rest.substr(0, underscore)) &&
         AllDigits(rest.substr(underscore + 1));
}

}  // namespace platform
