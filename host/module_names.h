// The MODULE argument of the `tessaline` command: a path to a module file, or the short name
// of one of the three plug-ins (basement, up, single, in any case), which is looked up beside
// the tessaline program first and then in the folder $TESSALINE_BIN_DIR.
#pragma once

#include <string>

#include "host/io/status.h"

struct ModuleName {
    const char* name;  // short name
    const char* file;  // module file name
};

// The three short names and their files.
const ModuleName* module_names(int* count);

// The module file that `argument` means, or bad input saying why there is none.
host_io::Result<std::string> resolve_module(const std::string& argument);

// The folder of the running program, or "" when it cannot be told.
std::string program_folder();
