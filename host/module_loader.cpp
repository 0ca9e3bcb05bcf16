/*
 * Opens a module library, checks its PiPL and runs its global setup, handing back a LoadedModule
 * only when all steps agree. load_checked fills one LoadedModule step by step, and an early return
 * destroys it, so the destructor does the clean-up for failures and for normal use alike.
 * load_module wraps the outcome in a Result and puts the path before the message.
 */
#include "host/module_loader.h"

#include <cstdio>
#include <cstring>

#include "host/handles.h"
#include "host/host_callbacks.h"
#include "host/suite_registry.h"
#include "sdk/pipl_format.h"

namespace {

std::string hex(uint32_t v) {
    // The longest text is 0xFFFFFFFF, ten characters and a NUL, so 16 bytes are enough.
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", v);
    return text;
}

}  // namespace

PF_InData module_in_data() {
    PF_InData in;
    // Zeroing the whole record leaves the fields not set below at null or zero, so the module sees
    // no stale bytes.
    std::memset(&in, 0, sizeof in);
    in.utils = host_util_callbacks();
    in.pica_basicP = host_basic_suite();
    in.version = PF_SpecVersion{12, 5};
    // These must not stay zero: a module may divide by the scale's denominator or by the time
    // scale.
    in.downsample_x = in.downsample_y = PF_RationalScale{1, 1};
    in.time_scale = 1;
    return in;
}

LoadedModule::~LoadedModule() {
    // A module whose setup failed gets no setdown, but one refused afterwards for its version or
    // flags does, because the flag is set before those comparisons.
    if (global_setup_done && entry) {
        PF_InData in = module_in_data();
        PF_OutData out;
        std::memset(&out, 0, sizeof out);
        entry(PF_Cmd_GLOBAL_SETDOWN, &in, &out, nullptr, nullptr, nullptr);
    }
    // Closing comes last because entry points into the library. This line is also reached when
    // open_library failed.
    close_library(library);
}

namespace {

std::unique_ptr<LoadedModule> load_checked(const std::string& path, std::string& error) {
    auto module = std::make_unique<LoadedModule>();
    module->path = path;
    if (!open_library(path, module->library, error)) return nullptr;

#if defined(_WIN32)
    // The PiPL is a resource of the module's own resource section (FindResource, LoadResource).
    module->info = static_cast<ModuleHandle>(module->library.handle);
    const ResourceEntry* resource = find_resource(module->info, "PIPL", pipl::kResourceId);
#else
    // Here the module exports its resources as a table under a fixed symbol; a library without it
    // is refused before its entry point is looked up.
    const auto* table = static_cast<const ResourceTable*>(
        find_symbol(module->library, TESSALINE_RESOURCE_TABLE_SYMBOL));
    if (!table) {
        error = "not a Tessaline module: no resource table (" TESSALINE_RESOURCE_TABLE_SYMBOL ")";
        return nullptr;
    }
    module->info = ModuleInfo{table, table};
    const ResourceEntry* resource = find_resource(&module->info, "PIPL", pipl::kResourceId);
#endif
    if (!resource) {
        error = "no PiPL resource " + std::to_string(pipl::kResourceId);
        return nullptr;
    }
    std::string why;
    // The order matters: check_pipl works on the parsed pipl, and the short circuit keeps the
    // parser's message in why when parsing fails.
    if (!parse_pipl(resource->data, resource->size, module->pipl, why) ||
        !check_pipl(module->pipl, module->identity, why)) {
        error = "PiPL " + std::to_string(pipl::kResourceId) + " refused: " + why;
        return nullptr;
    }
    // The symbol name comes from the identity, so this lookup has to follow check_pipl.
    module->entry = reinterpret_cast<PF_EntryPoint>(
        find_symbol(module->library, module->identity.entry_point.c_str()));
    if (!module->entry) {
        error = "the entry point '" + module->identity.entry_point +
                "' that the PiPL names is not exported";
        return nullptr;
    }

    PF_InData in = module_in_data();
    PF_OutData out;
    std::memset(&out, 0, sizeof out);
    const PF_Err err = module->entry(PF_Cmd_GLOBAL_SETUP, &in, &out, nullptr, nullptr, nullptr);
    module->global_setup_done = err == PF_Err_NONE;  // setdown only follows a setup that worked
    module->my_version = out.my_version;
    module->out_flags = out.out_flags;
    if (err != PF_Err_NONE) {
        error = "global setup failed with error " + std::to_string(err);
        return nullptr;
    }
    // The answer is unsigned and is cast to int32_t for the comparison; hex prints both as
    // unsigned, so 16 reads 0x10 in the message.
    if (static_cast<int32_t>(out.my_version) != module->identity.effect_version) {
        error = "global setup answered version " + hex(out.my_version) + " but the PiPL says " +
                hex(static_cast<uint32_t>(module->identity.effect_version));
        return nullptr;
    }
    // The flags must be equal bit for bit; one extra or missing bit refuses the module.
    if (out.out_flags != module->identity.global_out_flags) {
        error = "global setup answered flags " + hex(static_cast<uint32_t>(out.out_flags)) +
                " but the PiPL says " +
                hex(static_cast<uint32_t>(module->identity.global_out_flags));
        return nullptr;
    }
    return module;
}

}  // namespace

host_io::Result<std::unique_ptr<LoadedModule>> load_module(const std::string& path) {
    std::string error;
    std::unique_ptr<LoadedModule> module = load_checked(path, error);
    if (!module) return host_io::Result<std::unique_ptr<LoadedModule>>::failure(path + ": " + error);
    return host_io::Result<std::unique_ptr<LoadedModule>>::success(std::move(module));
}
