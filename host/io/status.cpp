#include "host/io/status.h"

#include "sdk/pf_types.h"

namespace host_io {

Status Status::module_failure(const std::string& what, int32_t code) {
    return made(ErrorKind::module_error, what + " failed with error " + pf_error_text(code), code);
}

std::string pf_error_text(int32_t code) {
    const char* name = nullptr;
    switch (code) {
        case PF_Err_NONE:
            name = "PF_Err_NONE";
            break;
        case PF_Err_OUT_OF_MEMORY:
            name = "PF_Err_OUT_OF_MEMORY";
            break;
        case PF_Err_INTERNAL_STRUCT_DAMAGED:
            name = "PF_Err_INTERNAL_STRUCT_DAMAGED";
            break;
        case PF_Err_INVALID_INDEX:
            name = "PF_Err_INVALID_INDEX";
            break;
        case PF_Err_UNRECOGNIZED_PARAM_TYPE:
            name = "PF_Err_UNRECOGNIZED_PARAM_TYPE";
            break;
        case PF_Err_INVALID_CALLBACK:
            name = "PF_Err_INVALID_CALLBACK";
            break;
        case PF_Err_BAD_CALLBACK_PARAM:
            name = "PF_Err_BAD_CALLBACK_PARAM";
            break;
        case PF_Interrupt_CANCEL:
            name = "PF_Interrupt_CANCEL";
            break;
        case PF_Err_MEMORY_FULL:
            name = "PF_Err_MEMORY_FULL";
            break;
        default:
            break;
    }
    const std::string number = std::to_string(code);
    return name ? number + " (" + name + ")" : number;
}

}  // namespace host_io
