// Module identity: the resource table a module carries and the module's file path.
//
// Linux: every module exports one ResourceTable under the name `tessaline_resources`; the
// module's instance handle (g_module_instance, set at load) points at a ModuleInfo that names it.
// Windows: the module handle is the system's instance handle (set by DllMain), the resources are
// the module's own resource section, and find_resource reads them through FindResource.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform_api.h"

struct ResourceEntry {
    char type[8];  // "PIPL", "BITMAP" (a BMP file), "DIALOG" (a dialog description)
    int32_t id;
    const unsigned char* data;
    uint32_t size;
};

struct ResourceTable {
    uint32_t count;
    const ResourceEntry* entries;
};

#if defined(_WIN32)
struct HINSTANCE__;                 // the system's handle type (<windows.h>, STRICT)
typedef HINSTANCE__* ModuleHandle;  // HMODULE / HINSTANCE
#else
struct ModuleInfo {
    const ResourceTable* resources;
    const void* address;  // any address inside the module, to find its file
};
typedef const ModuleInfo* ModuleHandle;
#endif

extern "C" {
// The resource of that type and id in the module, or null. On Windows the entry is the calling
// thread's and stays valid until its next call; its data lies in the loaded module.
PLATFORM_API const ResourceEntry* find_resource(ModuleHandle module, const char* type, int32_t id);
// Writes the module's full path (NUL-terminated, cut to size - 1 characters) and returns the
// number of characters written, 0 on failure.
PLATFORM_API size_t module_file_path(ModuleHandle module, char* buffer, size_t size);
}

#define TESSALINE_RESOURCE_TABLE_SYMBOL "tessaline_resources"
