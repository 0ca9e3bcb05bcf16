/*
 * Finds the folder of the running executable through /proc/self/exe, or gives an empty string when
 * the link cannot be read.
 */
#include <unistd.h>

#include <string>

#include "host/module_names.h"

std::string program_folder() {
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return "";
    std::string path(buffer, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}
