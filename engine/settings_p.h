// Engine-global settings (private to the engine).
#pragma once

namespace vitrelle {

struct Settings {
    bool deep = false;
    unsigned char draw_mode = 6;
    unsigned char quality = 0;
    unsigned char multi_refract = 0;
    unsigned char double_side = 0;
};

extern Settings g_settings;

}  // namespace vitrelle
