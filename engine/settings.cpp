// Engine-global settings. They persist between calls; every render sets them anew.
#include "engine/settings_p.h"

#include "engine/engine_api.h"

namespace vitrelle {

// Keeps one shared settings object that the C entry points below write field by field. Only `deep`
// is reduced to true or false and can be read back; the other setters store the byte unchanged,
// without a range check.
Settings g_settings;

}  // namespace vitrelle

extern "C" {

void __SetDeep(unsigned char deep) {
    vitrelle::g_settings.deep = deep != 0;
}
unsigned char __GetDeep() {
    return vitrelle::g_settings.deep ? 1 : 0;
}
void __SetDrawMode(unsigned char mode) {
    vitrelle::g_settings.draw_mode = mode;
}
void __SetQuality(unsigned char quality) {
    vitrelle::g_settings.quality = quality;
}
void __SetUseMultyRefract(unsigned char on) {
    vitrelle::g_settings.multi_refract = on;
}
void __SetDubleSide(unsigned char on) {
    vitrelle::g_settings.double_side = on;
}
}
