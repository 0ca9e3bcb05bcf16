// The frei0r side of the filters, shared by the three filter files (filter_entry.cpp): each
// entry point of frei0r.h forwards here with the identity of its filter. This library lives in
// the filters' private folder beside the modules, the engine and the platform library, and
// finds its module there.
//
// Every call takes one process-wide lock: the engine's settings are process-wide, so no two
// renders (of any of the three modules) may overlap, and frei0r lets a host call different
// instances from different threads.
//
// Nothing here throws or crashes the host: bad values and failed renders are reported on
// stderr in one line each, and the frame passes through unchanged.
#pragma once

#include <cstdint>

#define TESSALINE_FREI0R_API __attribute__((visibility("default")))

namespace tessaline_frei0r {

struct FilterIdentity {
    const char* filter_name;  // the filter file's name without .so: "tessaline_single"
    const char* plugin_name;  // "Tessaline Single"
    const char* module_file;  // the module in the private folder: "TessalineSingle.AEX"
};

TESSALINE_FREI0R_API int filter_init(const FilterIdentity& id);
TESSALINE_FREI0R_API void filter_deinit(const FilterIdentity& id);
// `info` is an f0r_plugin_info_t, `param_info` an f0r_param_info_t.
TESSALINE_FREI0R_API void filter_plugin_info(const FilterIdentity& id, void* info);
TESSALINE_FREI0R_API void filter_param_info(const FilterIdentity& id, void* param_info,
                                            int index);
TESSALINE_FREI0R_API void* filter_construct(const FilterIdentity& id, unsigned width,
                                            unsigned height);
TESSALINE_FREI0R_API void filter_destruct(void* instance);
TESSALINE_FREI0R_API void filter_set_param(void* instance, void* param, int index);
TESSALINE_FREI0R_API void filter_get_param(void* instance, void* param, int index);
TESSALINE_FREI0R_API void filter_update(void* instance, double time, const uint32_t* inframe,
                                        uint32_t* outframe);

}  // namespace tessaline_frei0r
