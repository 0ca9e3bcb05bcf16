/*
 * Turns the MODULE argument into the path of an existing regular file. resolve_module compares the
 * lowercased argument with the short names first, and only one that matches none is taken as a
 * path. A short name found in no folder fails at once, even if the current folder has a file of
 * that name.
 */
#include "host/module_names.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>

namespace {

constexpr ModuleName kNames[] = {
    {"basement", "Tessaline.AEX"},
    {"up", "TessalineUp.AEX"},
    {"single", "TessalineSingle.AEX"},
};

// stat follows symbolic links, so a link to a regular file counts, while a folder does not.
bool is_file(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string lower(std::string s) {
    // tolower is undefined for negative values other than EOF, hence the cast through unsigned
    // char.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

const ModuleName* module_names(int* count) {
    *count = static_cast<int>(sizeof kNames / sizeof kNames[0]);
    return kNames;
}

host_io::Result<std::string> resolve_module(const std::string& argument) {
    using Path = host_io::Result<std::string>;
    const std::string key = lower(argument);
    for (const ModuleName& m : kNames) {
        if (key != m.name) continue;
        // The order is the priority. An unknown program folder or an unset variable leaves an
        // empty entry, which is skipped because it would give a path at the root, such as
        // /Tessaline.AEX.
        std::string folders[2] = {program_folder(), ""};
        if (const char* dir = std::getenv("TESSALINE_BIN_DIR")) folders[1] = dir;
        for (const std::string& folder : folders) {
            if (folder.empty()) continue;
            const std::string candidate = folder + "/" + m.file;
            if (is_file(candidate)) return Path::success(candidate);
        }
        return Path::failure(std::string("module '") + m.name + "': " + m.file +
                             " is neither beside the tessaline program nor in $TESSALINE_BIN_DIR");
    }
    if (is_file(argument)) {
        // A bare file name is taken in the current folder, never from the loader's search path.
        return Path::success(argument.find('/') == std::string::npos ? "./" + argument : argument);
    }
    return Path::failure("module '" + argument +
                         "' is not a file; give a module path or one of basement, up, single");
}
