// "Tessaline Up": its names and its property list (PiPL 16000), made at compile time.
#pragma once

#include "shell/pipl_builder.h"

namespace up_plugin {

constexpr char kName[] = "Tessaline Up";
constexpr char kModuleFile[] = "TessalineUp.AEX";

inline constexpr PiplValues kPiplValues = plugin_pipl_values(kName);
inline constexpr auto kPipl = build_pipl<pipl_size(kPiplValues)>(kPiplValues);

}  // namespace up_plugin
