// The plug-in's own module: set once when the module loads (shell/entry.cpp plays DllMain's
// part) and read wherever a resource is loaded or the module's path is needed.
#pragma once

#include "platform/module.h"

extern ModuleHandle g_module_instance;
