// Host effect API: the basic suite and the three named suites the modules use.
// Suites are acquired by name and version and released with the same pair.
#pragma once

#include <cstdint>

#include "pf_params.h"
#include "pf_types.h"

typedef int32_t SPErr;  // 0 = success

struct SPBasicSuite {
    SPErr (*AcquireSuite)(const char* name, int32_t version, const void** suite);
    SPErr (*ReleaseSuite)(const char* name, int32_t version);
};

#define kPFParamUtilsSuite "PF Param Utils Suite"
#define kPFParamUtilsSuiteVersion1 1

struct PF_ParamUtilsSuite1 {
    // Replaces the UI state (ui_flags, name) of parameter `index` by that of `def`.
    PF_Err (*PF_UpdateParamUI)(PF_ProgPtr effect_ref, PF_ParamIndex index, const PF_ParamDef* def);
};

typedef struct PF_PathOutline* PF_PathOutlinePtr;

// One vertex of a mask path, in layer pixels; the tangents are absolute points.
struct PF_PathVertex {
    double x, y;
    double tan_in_x, tan_in_y;
    double tan_out_x, tan_out_y;
};

#define kPFPathQuerySuite "PF Path Query Suite"
#define kPFPathQuerySuiteVersion1 1

struct PF_PathQuerySuite1 {
    PF_Err (*PF_CheckoutPath)(PF_ProgPtr effect_ref, PF_PathID path_id, int32_t what_time,
                              int32_t time_step, uint32_t time_scale, PF_PathOutlinePtr* path);
    PF_Err (*PF_CheckinPath)(PF_ProgPtr effect_ref, PF_PathID path_id, bool changed,
                             PF_PathOutlinePtr path);
};

#define kPFPathDataSuite "PF Path Data Suite"
#define kPFPathDataSuiteVersion1 1

struct PF_PathDataSuite1 {
    PF_Err (*PF_PathIsOpen)(PF_ProgPtr effect_ref, PF_PathOutlinePtr path, bool* open);
    PF_Err (*PF_PathNumSegments)(PF_ProgPtr effect_ref, PF_PathOutlinePtr path, int32_t* count);
    PF_Err (*PF_PathVertexInfo)(PF_ProgPtr effect_ref, PF_PathOutlinePtr path, int32_t which,
                                PF_PathVertex* vertex);
    PF_Err (*PF_PathIsInverted)(PF_ProgPtr effect_ref, PF_PathID path_id, bool* inverted);
};
