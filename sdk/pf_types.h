// Host effect API: basic types, error codes, command selectors and global flags.
//
// Error convention for everything that crosses the host/module boundary: every call returns a
// PF_Err; PF_Err_NONE (0) is success, anything else is a failure code that the caller passes on
// unchanged. No C++ exception ever crosses this boundary.
#pragma once

#include <cstdint>

typedef int32_t PF_Err;
typedef int32_t PF_Fixed;  // 16.16 fixed point
typedef int32_t PF_ParamIndex;
typedef int32_t PF_Cmd;

// Opaque reference to one effect instance, owned by the host.
typedef struct PF_ProgressInfo* PF_ProgPtr;

// A host memory handle: the host owns the block, the module locks it to get its address.
typedef struct PF_HandleRecord* PF_Handle;

enum : PF_Err {
    PF_Err_NONE = 0,
    PF_Err_OUT_OF_MEMORY = 4,
    PF_Err_INTERNAL_STRUCT_DAMAGED = 5,
    PF_Err_INVALID_INDEX = 6,
    PF_Err_UNRECOGNIZED_PARAM_TYPE = 7,
    PF_Err_INVALID_CALLBACK = 8,
    PF_Err_BAD_CALLBACK_PARAM = 9,
    // The host asked the render in flight to stop (the abort callback said so); the module
    // has released everything it took for the render and drawn nothing the host should keep.
    PF_Interrupt_CANCEL = 20,
    // The classic "memory full" code, returned when sequence data cannot be allocated.
    PF_Err_MEMORY_FULL = -108,
};

// Command selectors, in the host's numbering.
enum : PF_Cmd {
    PF_Cmd_ABOUT = 0,
    PF_Cmd_GLOBAL_SETUP = 1,
    PF_Cmd_UNUSED_2 = 2,
    PF_Cmd_GLOBAL_SETDOWN = 3,
    PF_Cmd_PARAMS_SETUP = 4,
    PF_Cmd_SEQUENCE_SETUP = 5,
    PF_Cmd_SEQUENCE_RESETUP = 6,
    PF_Cmd_SEQUENCE_FLATTEN = 7,
    PF_Cmd_SEQUENCE_SETDOWN = 8,
    PF_Cmd_DO_DIALOG = 9,
    PF_Cmd_FRAME_SETUP = 10,
    PF_Cmd_RENDER = 11,
    PF_Cmd_FRAME_SETDOWN = 12,
    PF_Cmd_USER_CHANGED_PARAM = 13,
    PF_Cmd_UPDATE_PARAMS_UI = 14,
    PF_Cmd_EVENT = 15,
    PF_Cmd_COUNT = 16,  // selectors from here on have no meaning for these modules
};

// Development stages packed into a version number.
enum { PF_Stage_DEVELOP = 0, PF_Stage_ALPHA = 1, PF_Stage_BETA = 2, PF_Stage_RELEASE = 3 };

// Version packing: major in bits 19.., minor 15..18, bug fix 11..14, stage 9..10, build 0..8.
// PF_VERSION(1, 0, 0, PF_Stage_RELEASE, 0) == 0x80600.
#define PF_VERSION(major, minor, bug, stage, build)                                   \
    ((((major)&0x1FFF) << 19) | (((minor)&0xF) << 15) | (((bug)&0xF) << 11) |         \
     (((stage)&0x3) << 9) | ((build)&0x1FF))

// Global out flags (bit numbers as the host defines them).
enum : int32_t {
    PF_OutFlag_NONE = 0,
    PF_OutFlag_NON_PARAM_VARY = 1 << 2,
    PF_OutFlag_SEQUENCE_DATA_NEEDS_FLATTENING = 1 << 4,
    PF_OutFlag_USE_OUTPUT_EXTENT = 1 << 6,
    PF_OutFlag_PIX_INDEPENDENT = 1 << 10,
    PF_OutFlag_CUSTOM_UI = 1 << 15,
    PF_OutFlag_DEEP_COLOR_AWARE = 1 << 25,
    PF_OutFlag_SEND_UPDATE_PARAMS_UI = 1 << 26,
};

enum : int32_t { PF_Quality_LO = 0, PF_Quality_HI = 1 };

struct PF_Point {
    int32_t h, v;
};

struct PF_Rect {
    int32_t left, top, right, bottom;
};

struct PF_RationalScale {
    int32_t num;
    uint32_t den;
};

// 8-bit pixel: alpha, red, green, blue, 0..255.
struct PF_Pixel {
    uint8_t alpha, red, green, blue;
};

// 16-bit pixel of a deep world: alpha, red, green, blue, 0..32768.
struct PF_Pixel16 {
    uint16_t alpha, red, green, blue;
};

constexpr int32_t PF_MAX_CHAN16 = 32768;
