// Module identity on Linux: the resource table is a plain exported record, and the module's
// file is found from an address inside it.
#include "platform/module.h"

#include <dlfcn.h>

#include <cstring>

extern "C" {

const ResourceEntry* find_resource(ModuleHandle module, const char* type, int32_t id) {
    if (!module || !module->resources || !type) return nullptr;
    const ResourceTable& table = *module->resources;
    for (uint32_t i = 0; i < table.count; ++i) {
        const ResourceEntry& e = table.entries[i];
        if (e.id == id && std::strncmp(e.type, type, sizeof e.type) == 0) return &e;
    }
    return nullptr;
}

size_t module_file_path(ModuleHandle module, char* buffer, size_t size) {
    if (!buffer || size == 0) return 0;
    buffer[0] = '\0';
    if (!module || !module->address) return 0;
    Dl_info info{};
    if (!dladdr(module->address, &info) || !info.dli_fname) return 0;
    size_t n = std::strlen(info.dli_fname);
    if (n > size - 1) n = size - 1;
    std::memcpy(buffer, info.dli_fname, n);
    buffer[n] = '\0';
    return n;
}
}
