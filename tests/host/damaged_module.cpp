// A module of the Tessaline shape (the shell's entry, a resource table) whose PiPL is wrong in
// one way, chosen by the DAMAGE_* definition it is compiled with. The loader must refuse it.
#include <array>
#include <cstdint>

#include "platform/module.h"
#include "sdk/pipl_format.h"
#include "shell/pipl_builder.h"
#include "shell/plugin_binding.h"

namespace {

constexpr PiplValues damaged_values() {
    PiplValues v = plugin_pipl_values("Tessaline Damaged");
#if defined(DAMAGE_ENTRY)
    v.entry_point = "mian";  // names an entry point the module does not export
#elif defined(DAMAGE_VERSION)
    v.effect_version = 0x80601;  // global setup answers 0x80600
#elif defined(DAMAGE_FLAGS)
    v.global_out_flags = 0x6008455;  // global setup answers 0x6008454
#elif defined(DAMAGE_KIND)
    v.kind = "eFKX";
#endif
    return v;
}

constexpr PiplValues kValues = damaged_values();

constexpr auto damaged_bytes() {
    auto bytes = build_pipl<pipl_size(kValues)>(kValues);
#if defined(DAMAGE_VENDOR)
    bytes[8 + 3] = 'X';  // the first property's vendor becomes "8BIX"
#endif
    return bytes;
}

constexpr auto kPipl = damaged_bytes();
#if defined(DAMAGE_TRUNCATED)
constexpr uint32_t kPiplSize = kPipl.size() - 6;  // the resource ends inside the last property
#else
constexpr uint32_t kPiplSize = kPipl.size();
#endif

const ResourceEntry g_entries[] = {{"PIPL", pipl::kResourceId, kPipl.data(), kPiplSize}};

}  // namespace

extern "C" __attribute__((visibility("default")))
const ResourceTable tessaline_resources = {1, g_entries};

// Global setup and setdown only.
const PluginBinding g_plugin_binding{};
