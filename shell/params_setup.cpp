/*
 * Turns a plug-in's parameter table into host definitions, then registers its custom UI.
 * setup_params reuses a single PF_ParamDef: fill_param_def rewrites it for each row and add_param
 * passes it to the host before the next row replaces it. Rows are appended in table order, so a
 * row's position decides its parameter index, and moving one shifts those after it.
 */
#include "shell/params_setup.h"

#include <cstring>

#include "params/fixed_point.h"

namespace {

constexpr int32_t kCustomUIEvents =
    PF_CustomEFlag_COMP | PF_CustomEFlag_LAYER | PF_CustomEFlag_EFFECT;
static_assert(kCustomUIEvents == 7);

}  // namespace

void fill_param_def(const ParamEntry& param, PF_ParamDef& def,
                    char* (*copy)(char* dst, const char* src)) noexcept {
    // The caller reuses def without clearing it, so flags and union fields of the previous row
    // would otherwise leak into this one.
    std::memset(&def, 0, sizeof def);
    def.param_type = param.type;
    // The copy takes no length, so the label with its NUL must fit def.name.
    copy(def.name, param.label);
    switch (param.type) {
        case PF_Param_SLIDER: {
            PF_SliderDef& s = def.u.sd;
            // The casts cut off any fraction in the table's numbers.
            s.valid_min = static_cast<int32_t>(param.valid_min);
            s.valid_max = static_cast<int32_t>(param.valid_max);
            s.slider_min = static_cast<int32_t>(param.slider_min);
            s.slider_max = static_cast<int32_t>(param.slider_max);
            s.value = s.dflt = static_cast<int32_t>(param.dflt);
            break;
        }
        case PF_Param_FIX_SLIDER: {
            PF_FixedSliderDef& f = def.u.fd;
            f.valid_min = to_fixed(param.valid_min);
            f.valid_max = to_fixed(param.valid_max);
            f.slider_min = to_fixed(param.slider_min);
            f.slider_max = to_fixed(param.slider_max);
            f.value = f.dflt = to_fixed(param.dflt);
            f.precision = param.precision;
            f.display_flags = 0;
            break;
        }
        case PF_Param_POPUP: {
            PF_PopupDef& p = def.u.pd;
            // Counted from the same string the host is given, so the number and the names cannot
            // disagree.
            p.num_choices = count_choices(param.choices);
            p.value = p.dflt = static_cast<int32_t>(param.dflt);
            // Just the pointer is stored, so the string must outlive the use of def.
            p.namesptr = param.choices;
            break;
        }
        case PF_Param_CHECKBOX: {
            PF_CheckBoxDef& b = def.u.bd;
            b.value = b.dflt = static_cast<int32_t>(param.dflt);
            b.nameptr = "";
            break;
        }
        case PF_Param_COLOR: {
            PF_ColorDef& c = def.u.cd;
            // The leading 0 is the alpha field; the table supplies only red, green and blue.
            c.dflt = PF_Pixel{0, param.red, param.green, param.blue};
            c.value = c.dflt;
            break;
        }
        case PF_Param_ANGLE: {
            PF_AngleDef& a = def.u.ad;
            a.value = a.dflt = to_fixed(param.dflt);
            break;
        }
        case PF_Param_POINT: {
            // The defaults are percent of the layer; the host turns the value into pixels.
            PF_PointDef& t = def.u.td;
            t.x_value = t.x_dflt = to_fixed(param.x_percent);
            t.y_value = t.y_dflt = to_fixed(param.y_percent);
            t.restrict_bounds = 0;
            break;
        }
        case PF_Param_LAYER:
            def.u.ld.dflt = PF_LayerDefault_NONE;
            break;
        case PF_Param_PATH:
            def.u.path_d.dflt = 0;
            break;
        case PF_Param_NO_DATA:
            def.ui_flags = param.ui_flags;
            def.ui_width = param.ui_width;
            def.ui_height = param.ui_height;
            break;
        // Group markers need no more than the type and label set above. An unknown type is treated
        // alike and is still passed to the host.
        case PF_Param_GROUP_START:
        case PF_Param_GROUP_END:
        default:
            break;
    }
}

PF_Err setup_params(const ParamEntry* list, size_t count, PF_InData* in_data,
                    PF_OutData* out_data) noexcept {
    PF_ParamDef def;
    for (size_t i = 0; i < count; ++i) {
        fill_param_def(list[i], def, in_data->utils->ansi.strcpy);
        // Stops at the first error; rows already added are not withdrawn here.
        if (PF_Err err = in_data->inter.add_param(in_data->effect_ref, -1, &def)) return err;
    }
    // The extra one is the input layer, which the host counts as parameter 0: 12 rows give 13.
    out_data->num_params = static_cast<int32_t>(count) + 1;

    PF_CustomUIInfo ui;
    std::memset(&ui, 0, sizeof ui);
    ui.events = kCustomUIEvents;
    return in_data->inter.register_ui(in_data->effect_ref, &ui);
}
