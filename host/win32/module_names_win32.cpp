/*
 * Gives the folder of the running executable, without its trailing slash.
 */
#include <windows.h>

#include <string>

#include "host/module_names.h"

std::string program_folder() {
    char buffer[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    // A return equal to the buffer size means a truncated path, so it counts as failure.
    if (n == 0 || n >= sizeof buffer) return "";
    std::string path(buffer, n);
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? "" : path.substr(0, slash);
}
