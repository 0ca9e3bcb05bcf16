// Opening shared objects and finding their symbols: the one place where the host meets the
// system's loader (posix/dynamic_library.cpp; a Win32 file would use LoadLibrary).
#pragma once

#include <string>

struct DynamicLibrary {
    void* handle = nullptr;
};

// Opens the library at `path`, resolving every symbol now. False (and `error` set to the
// loader's message) when it cannot be opened.
bool open_library(const std::string& path, DynamicLibrary& library, std::string& error);
// The address of `name` in the library, or null.
void* find_symbol(const DynamicLibrary& library, const char* name);
// Closes the library (nothing when it is not open) and clears the handle.
void close_library(DynamicLibrary& library);
