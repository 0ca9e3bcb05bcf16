/*
 * Starts null, so code running before the load hook sees no module.
 */
#include "shell/module_instance.h"

ModuleHandle g_module_instance = nullptr;
