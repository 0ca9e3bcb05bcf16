// Host effect API: the records of one command call (PF_InData, PF_OutData), the host's callback
// tables and the entry point signature. Include this one header to get the whole layer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pf_events.h"
#include "pf_params.h"
#include "pf_suites.h"
#include "pf_types.h"

// Kinds of platform data the host can hand out through get_platform_data.
typedef int32_t PF_PlatDataID;
enum : PF_PlatDataID {
    PF_PlatData_MAIN_WND = 0,  // the host's main window (owner of dialogs and shell calls)
    PF_PlatData_EXE_FILE_PATH = 1,
};

// Kinds of device context the drawing-port callback can give.
enum : int32_t { PF_DrawingContext_DEVICE = 0 };

// Interaction callbacks: parameters, the custom UI, and the render's stop request and progress.
struct PF_InteractCallbacks {
    PF_Err (*checkout_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, int32_t what_time,
                             int32_t time_step, uint32_t time_scale, PF_ParamDef* param);
    PF_Err (*checkin_param)(PF_ProgPtr effect_ref, PF_ParamDef* param);
    // index -1 appends at the end
    PF_Err (*add_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDefPtr def);
    PF_Err (*register_ui)(PF_ProgPtr effect_ref, PF_CustomUIInfo* info);
    // During a render: PF_Interrupt_CANCEL when the host wants the render to stop, else
    // PF_Err_NONE. The module asks now and then (cheap for the host to answer) and, told to
    // stop, releases everything and returns PF_Interrupt_CANCEL. It may ask from any of its
    // threads, one call at a time. Null: the host never stops a render.
    PF_Err (*abort)(PF_ProgPtr effect_ref);
    // During a render: `count` of `total` units of work are done; the answer is as abort's.
    // Null: the host takes no progress.
    PF_Err (*progress)(PF_ProgPtr effect_ref, int32_t count, int32_t total);
};

struct PF_ANSICallbacks {
    char* (*strcpy)(char* dst, const char* src);
};

// Utility callbacks: handles, platform data, drawing ports.
struct PF_UtilCallbacks {
    PF_Handle (*host_new_handle)(uint64_t size);  // null when the host cannot allocate
    void* (*host_lock_handle)(PF_Handle h);
    void (*host_unlock_handle)(PF_Handle h);
    void (*host_dispose_handle)(PF_Handle h);
    uint64_t (*host_get_handle_size)(PF_Handle h);
    PF_Err (*get_platform_data)(PF_ProgPtr effect_ref, PF_PlatDataID which, void* data);
    // Device context of a drawing port (the event context's cgrafptr). The context belongs to
    // the host and is not released by the module.
    PF_Err (*get_drawing_context)(PF_ProgPtr effect_ref, void* cgrafptr, int32_t kind,
                                  void** context);
    PF_ANSICallbacks ansi;
};

struct PF_SpecVersion {
    int16_t major, minor;
};

struct PF_InData {
    PF_InteractCallbacks inter;
    PF_UtilCallbacks* utils;
    PF_ProgPtr effect_ref;
    int32_t quality;  // PF_Quality_*
    PF_SpecVersion version;
    int32_t num_params;
    int32_t current_time;  // in units of time_scale
    int32_t time_step;
    int32_t total_time;
    int32_t local_time_step;
    uint32_t time_scale;
    int32_t width;  // size of the full-resolution input layer
    int32_t height;
    PF_Rect extent_hint;
    PF_RationalScale downsample_x;
    PF_RationalScale downsample_y;
    PF_Handle global_data;
    PF_Handle sequence_data;
    PF_Handle frame_data;
    SPBasicSuite* pica_basicP;  // null when the host offers no suites
};

struct PF_OutData {
    uint32_t my_version;
    int32_t out_flags;
    int32_t num_params;
    PF_Handle global_data;
    PF_Handle sequence_data;
    int32_t flat_sdata_size;
    PF_Handle frame_data;
    int32_t width, height;
    PF_Point origin;
    char return_msg[256];
};

// The module's single entry point, exported unmangled as "main".
typedef PF_Err (*PF_EntryPoint)(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                                PF_ParamDef* params[], PF_LayerDef* output, void* extra);
