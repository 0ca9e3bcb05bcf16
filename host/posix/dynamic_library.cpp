#include "host/dynamic_library.h"

#include <dlfcn.h>

bool open_library(const std::string& path, DynamicLibrary& library, std::string& error) {
    dlerror();
    // RTLD_LOCAL: the modules share nothing with each other.
    library.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library.handle) {
        const char* message = dlerror();
        error = message ? message : "cannot be opened";
        // The loader's message starts with the path; the caller names the file itself.
        const std::string named = path + ": ";
        if (error.compare(0, named.size(), named) == 0) error.erase(0, named.size());
        return false;
    }
    return true;
}

void* find_symbol(const DynamicLibrary& library, const char* name) {
    return library.handle ? dlsym(library.handle, name) : nullptr;
}

void close_library(DynamicLibrary& library) {
    if (library.handle) dlclose(library.handle);
    library.handle = nullptr;
}
