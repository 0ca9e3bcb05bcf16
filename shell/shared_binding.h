// The part of a binding the three plug-ins fill alike: names, PiPL and parameter list from the
// plug-in's own data, and the shell's handlers every plug-in binds the same way (About box,
// parameter setup, sequence data, the "Information" panel). Each plugins/<name>/binding.cpp
// adds what is its own: the render and, in Up and Single, the greying handlers.
#pragma once

#include <cstdint>

#include "shell/about_box.h"
#include "shell/panel.h"
#include "shell/params_setup.h"
#include "shell/plugin_binding.h"
#include "shell/sequence_data.h"

template <const auto& Params, const auto& Pipl>
constexpr PluginBinding shared_binding(const char* name, const char* module_file) {
    PluginBinding b;
    b.name = name;
    b.module_file = module_file;
    b.pipl = Pipl.data();
    b.pipl_size = static_cast<uint32_t>(Pipl.size());
    b.params = Params.data();
    b.param_count = static_cast<int32_t>(Params.size());

    b.about = about_command;
    b.params_setup = params_setup_handler<Params>;
    b.sequence_setup = sequence_setup;
    b.sequence_resetup = sequence_resetup;
    b.sequence_setdown = sequence_setdown;  // flatten and setdown alike
    b.event = panel_event;
    return b;
}
