// "Tessaline Basement": its names and its property list (PiPL 16000), made at compile time.
#pragma once

#include "shell/pipl_builder.h"

namespace basement_plugin {

constexpr char kName[] = "Tessaline Basement";
constexpr char kModuleFile[] = "Tessaline.AEX";

inline constexpr PiplValues kPiplValues = plugin_pipl_values(kName);
inline constexpr auto kPipl = build_pipl<pipl_size(kPiplValues)>(kPiplValues);

}  // namespace basement_plugin
