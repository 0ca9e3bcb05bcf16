// Loading a module the way the compositing host does: open it, read its PiPL 16000 from the
// resource table, check its identity, find the entry point the PiPL names, run global setup
// and compare its answer with the PiPL. Only a module that passes all of this is returned;
// on every failure path the library is closed again.
//
// A LoadedModule runs global setdown and closes its library when it is destroyed.
#pragma once

#include <memory>
#include <string>

#include "host/dynamic_library.h"
#include "host/io/status.h"
#include "host/pipl_reader.h"
#include "platform/module.h"
#include "sdk/pf_effect.h"

struct LoadedModule {
    std::string path;
    DynamicLibrary library;
#if defined(_WIN32)
    ModuleHandle info = nullptr;  // the module's instance handle: its resources are its own
#else
    ModuleInfo info{};  // the module's resource table, as the platform layer reads it
#endif
    Pipl pipl;
    PiplIdentity identity;
    PF_EntryPoint entry = nullptr;
    // Global setup's answer.
    uint32_t my_version = 0;
    int32_t out_flags = 0;
    bool global_setup_done = false;

    LoadedModule() = default;
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;
    ~LoadedModule();
};

// The module at `path`, or bad input: one line "<path>: <why it was refused>".
host_io::Result<std::unique_ptr<LoadedModule>> load_module(const std::string& path);

// The in_data of a call without an effect instance (global setup and setdown): the host's
// callbacks and basic suite, no effect reference.
PF_InData module_in_data();
