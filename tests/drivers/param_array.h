// A plug-in's parameters as the host hands them to a render, for the driver tests.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "params/fixed_point.h"
#include "params/param_table.h"
#include "shell/params_setup.h"

namespace driver_tests {

inline char* copy_label(char* dst, const char* src) {
    return std::strcpy(dst, src);
}

// A plug-in's parameters at their defaults, as the host hands them to a render: index 0 is the
// input layer, index i the i-th entry of the list.
struct ParamArray {
    std::vector<PF_ParamDef> defs;
    std::vector<PF_ParamDef*> pointers;

    template <size_t N>
    explicit ParamArray(const std::array<ParamEntry, N>& list) : defs(N + 1) {
        for (size_t i = 0; i < N; ++i)
            fill_param_def(list[i], defs[i + 1], copy_label);
        for (PF_ParamDef& d : defs)
            pointers.push_back(&d);
    }
    PF_ParamDef** params() { return pointers.data(); }

    // The index of the parameter labelled `label`; 0 when there is none.
    PF_ParamIndex index_of(const std::string& label) const {
        for (size_t i = 1; i < defs.size(); ++i)
            if (label == defs[i].name) return static_cast<PF_ParamIndex>(i);
        return 0;
    }
    // Sets the parameter labelled `label`: a decimal for fixed sliders, a whole number otherwise.
    void set(const std::string& label, double value) {
        const PF_ParamIndex i = index_of(label);
        ASSERT_NE(i, 0) << label;
        PF_ParamDef& d = defs[i];
        switch (d.param_type) {
            case PF_Param_FIX_SLIDER:
                d.u.fd.value = to_fixed(value);
                break;
            case PF_Param_SLIDER:
                d.u.sd.value = static_cast<int32_t>(value);
                break;
            case PF_Param_POPUP:
                d.u.pd.value = static_cast<int32_t>(value);
                break;
            case PF_Param_CHECKBOX:
                d.u.bd.value = static_cast<int32_t>(value);
                break;
            case PF_Param_ANGLE:
                d.u.ad.value = to_fixed(value);
                break;
            default:
                FAIL() << label << " cannot be set here";
        }
    }
};

}  // namespace driver_tests
