#include "platform/command_interpreter.h"

namespace platform {

const char* DefaultCommandInterpreter() { return "cmd.exe"; }

std::string InterpreterWord(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::vector<std::string> InterpreterArguments(std::string_view line) {
  return {"/C", "\"" + std::string(line) + "\""};
}

}  // namespace platform
