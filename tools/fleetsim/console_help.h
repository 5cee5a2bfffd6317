#pragma once
// What `fleetsim --help` prints: the program's options and the commands its console
// (standard input, one command a line) takes. The console's "help" prints the same
// command list, so there is one list.
#include <string>

namespace fleetsim {

// The usage line and the options, one a line.
std::string OptionsHelp();
// Every console command: a heading line "console commands (one a line on standard
// input):" and then one line per command (two spaces, the command, its effect).
std::string ConsoleHelp();

}  // namespace fleetsim
