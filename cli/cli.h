// The `tessaline` command: a table of subcommands (host/cli/subcommands.cpp), one file per
// subcommand (host/cli/command_<name>.cpp).
//
// Exit status (cli/cli_support.h, listed by --help): 0 success; 1 an error the module reported
// (its code on stderr); 2 bad input or a module the host refuses (one line on stderr naming what
// was wrong and what is allowed); 3 an input/output failure (a file could not be written);
// 130 and 143 stopped by SIGINT and SIGTERM.
#pragma once

#include <ostream>

int run_cli(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
