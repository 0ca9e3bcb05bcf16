/*
 * Builds the help file's path from the module's own path and hands it to the shell. A length of 0
 * marks failure at each step, so open_help_file stops before the shell is called with an unusable
 * path.
 */
#include "shell/help_file.h"

#include <cstring>

#include "shell/module_instance.h"

size_t help_path_from_module_path(const char* module_path, char* out, size_t size) noexcept {
    if (!module_path || !out || size == 0) return 0;
    out[0] = '\0';
    // The directory ends at the last separator, kept with it.
    size_t directory = 0;
    bool found = false;
    for (size_t i = 0; module_path[i] != '\0'; ++i) {
        if (module_path[i] == '/' || module_path[i] == '\\') {
            directory = i + 1;
            found = true;
        }
    }
    if (!found) return 0;
    const size_t name = sizeof kHelpFileName - 1;
    // The extra 1 is for the NUL: for "C:\p\m.dll" directory is 5 and name is 15, so size must be
    // at least 21.
    if (directory + name + 1 > size) return 0;
    std::memmove(out, module_path, directory);  // `out` may be `module_path` itself
    std::memcpy(out + directory, kHelpFileName, name + 1);
    return directory + name;
}

size_t help_file_path(ModuleHandle module, char* out, size_t size) noexcept {
    char module_path[kModulePathBufferSize];
    if (module_file_path(module, module_path, sizeof module_path) == 0) {
        if (out && size) out[0] = '\0';
        return 0;
    }
    return help_path_from_module_path(module_path, out, size);
}

void open_help_file(WindowHandle owner) noexcept {
    // Holds the longest directory a full module buffer can give plus the name and its NUL.
    char path[kModulePathBufferSize + sizeof kHelpFileName];
    if (help_file_path(g_module_instance, path, sizeof path) == 0) return;
    shell_open(owner, path, SW_SHOW);  // its result is ignored
}
