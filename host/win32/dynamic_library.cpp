// The system's loader on Windows. A module is loaded by its full path with
// LOAD_WITH_ALTERED_SEARCH_PATH, so the DLLs it needs (Vitrelle.dll) are found in the module's
// own folder first, as the compositing host loads its plug-ins.
#include <windows.h>

#include "host/dynamic_library.h"

namespace {

std::string system_message(DWORD code) {
    char* text = nullptr;
    const DWORD n = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = n && text ? std::string(text, n) : "";
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    return "cannot be loaded (system error " + std::to_string(code) +
           (message.empty() ? ")" : ": " + message + ")");
}

}  // namespace

bool open_library(const std::string& path, DynamicLibrary& library, std::string& error) {
    // The altered search path starts at the folder of a full path; make it one, with the
    // system's separators.
    char full[MAX_PATH * 4];
    const DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    std::string absolute = n > 0 && n < sizeof full ? std::string(full, n) : path;
    for (char& c : absolute)
        if (c == '/') c = '\\';
    library.handle = LoadLibraryExA(absolute.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!library.handle) {
        error = system_message(GetLastError());
        return false;
    }
    return true;
}

void* find_symbol(const DynamicLibrary& library, const char* name) {
    if (!library.handle) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library.handle), name));
}

void close_library(DynamicLibrary& library) {
    if (library.handle) FreeLibrary(static_cast<HMODULE>(library.handle));
    library.handle = nullptr;
}
