// The system's command interpreter, which runs the grabber's line: its name when the environment
// names none, how a word is quoted for it, and how it is handed one line to run.
#ifndef PLATFORM_COMMAND_INTERPRETER_H_
#define PLATFORM_COMMAND_INTERPRETER_H_

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// "/bin/sh"; on Windows "cmd.exe".
const char* DefaultCommandInterpreter();

// The text as one word that the interpreter takes as written: in double quotes, with what the
// POSIX shell still expands there escaped. On Windows a file name cannot hold a double quote, so
// a program path with one is no file and never gets this far.
std::string InterpreterWord(std::string_view text);

// The arguments after the interpreter's name that make it run line: {"-c", line}. On Windows
// {"/C", "\"" + line + "\""}: cmd.exe takes off the first and the last quote of a line that starts
// with one, so the outer pair keeps the line's own quotes as written.
std::vector<std::string> InterpreterArguments(std::string_view line);

}  // namespace platform

#endif  // PLATFORM_COMMAND_INTERPRETER_H_
