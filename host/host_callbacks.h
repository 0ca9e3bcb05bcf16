// The host's utility callback table, shared by every call (the handle functions of
// host/handles.h, platform data and drawing ports of host/effect_instance.cpp, the string copy).
#pragma once

#include "sdk/pf_effect.h"

PF_UtilCallbacks* host_util_callbacks();
