// The entry points of one frei0r filter. The three filters are this file built three times,
// each naming its module (TESSALINE_FILTER_NAME, _PLUGIN, _MODULE); all they do is forward to
// the shared filter library (filter_plugin.h).
extern "C" {
#include <frei0r.h>
}

#include "frei0r/filter_plugin.h"

// C linkage keeps the names unmangled, so a host can look them up by name in the loaded library,
// and default visibility keeps them exported even in a build that hides other symbols.
#define TESSALINE_FREI0R_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// Each instance keeps a pointer to this object, so it needs static lifetime. The module file name
// is also the key under which the parameter list is cached.
const tessaline_frei0r::FilterIdentity kIdentity{TESSALINE_FILTER_NAME, TESSALINE_FILTER_PLUGIN,
                                                 TESSALINE_FILTER_MODULE};
}

TESSALINE_FREI0R_EXPORT int f0r_init(void) {
    return tessaline_frei0r::filter_init(kIdentity);
}
TESSALINE_FREI0R_EXPORT void f0r_deinit(void) {
    tessaline_frei0r::filter_deinit(kIdentity);
}
TESSALINE_FREI0R_EXPORT void f0r_get_plugin_info(f0r_plugin_info_t* info) {
    tessaline_frei0r::filter_plugin_info(kIdentity, info);
}
TESSALINE_FREI0R_EXPORT void f0r_get_param_info(f0r_param_info_t* info, int param_index) {
    tessaline_frei0r::filter_param_info(kIdentity, info, param_index);
}
// Returns null when the module cannot be loaded or opened, or when a side is 0 or above 30000.
TESSALINE_FREI0R_EXPORT f0r_instance_t f0r_construct(unsigned int width, unsigned int height) {
    return tessaline_frei0r::filter_construct(kIdentity, width, height);
}
TESSALINE_FREI0R_EXPORT void f0r_destruct(f0r_instance_t instance) {
    tessaline_frei0r::filter_destruct(instance);
}
TESSALINE_FREI0R_EXPORT void f0r_set_param_value(f0r_instance_t instance, f0r_param_t param,
                                                 int param_index) {
    tessaline_frei0r::filter_set_param(instance, param, param_index);
}
// A string parameter yields a pointer into the instance's own text, not a copy, so it must not be
// used after that parameter is set again or the instance destroyed.
TESSALINE_FREI0R_EXPORT void f0r_get_param_value(f0r_instance_t instance, f0r_param_t param,
                                                 int param_index) {
    tessaline_frei0r::filter_get_param(instance, param, param_index);
}
TESSALINE_FREI0R_EXPORT void f0r_update(f0r_instance_t instance, double time,
                                        const uint32_t* inframe, uint32_t* outframe) {
    tessaline_frei0r::filter_update(instance, time, inframe, outframe);
}
