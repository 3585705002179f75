#include "platform/command_interpreter.h"

namespace platform {

const char* DefaultCommandInterpreter() { return "/bin/sh"; }

// Inside double quotes the interpreter still expands these four.
std::string InterpreterWord(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '$' || c == '`' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::vector<std::string> InterpreterArguments(std::string_view line) {
  return {"-c", std::string(line)};
}

}  // namespace platform
