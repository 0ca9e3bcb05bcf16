// Module identity on Windows: resources through FindResource/LoadResource, the file through
// GetModuleFileNameA.
#include <windows.h>

#include <cstring>

#include "platform/module.h"

extern "C" {

const ResourceEntry* find_resource(ModuleHandle module, const char* type, int32_t id) {
    thread_local ResourceEntry entry;
    if (!module || !type || id < 0 || id > 0xFFFF) return nullptr;
    // "BITMAP" and "DIALOG" are the system's own resource types; anything else (PIPL) is named.
    LPCSTR system_type = nullptr;
    if (std::strcmp(type, "BITMAP") == 0) system_type = MAKEINTRESOURCEA(2);  // RT_BITMAP
    if (std::strcmp(type, "DIALOG") == 0) system_type = MAKEINTRESOURCEA(5);  // RT_DIALOG
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), system_type ? system_type : type);
    if (!found) return nullptr;
    HGLOBAL loaded = LoadResource(module, found);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) return nullptr;
    std::memset(&entry, 0, sizeof entry);
    std::strncpy(entry.type, type, sizeof entry.type - 1);
    entry.id = id;
    entry.data = static_cast<const unsigned char*>(data);
    entry.size = SizeofResource(module, found);
    return &entry;
}

size_t module_file_path(ModuleHandle module, char* buffer, size_t size) {
    if (!buffer || size == 0) return 0;
    buffer[0] = '\0';
    if (!module) return 0;
    const DWORD capacity = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(size);
    DWORD n = GetModuleFileNameA(module, buffer, capacity);
    if (n == 0) {
        buffer[0] = '\0';
        return 0;
    }
    if (n >= capacity) n = capacity - 1;  // cut: the system may leave it unterminated
    buffer[n] = '\0';
    return n;
}
}
