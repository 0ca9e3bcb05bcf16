// Shared pieces of the Effect Controls tests (greying, the "Information" panel, the About box):
// a started effect of a built module, the module's own bitmaps, and pixel comparisons.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/effect_instance.h"
#include "host/effect_controls.h"
#include "module_fixture.h"
#include "platform/graphics.h"
#include "platform/window.h"

// Also proves every dialog the modules ran was ended and destroyed.
class ControlsTest : public HostAccountingTest {
  protected:
    void TearDown() override {
        EXPECT_EQ(platform_live_dialogs(), 0);
        HostAccountingTest::TearDown();
    }
};

// A module loaded from `path` with one effect instance after parameter and sequence setup.
// The effect goes before the module.
struct StartedEffect {
    std::unique_ptr<LoadedModule> module;
    std::unique_ptr<EffectInstance> effect;
    explicit operator bool() const { return module && effect; }
};

inline StartedEffect start_effect_at(const std::string& path) {
    StartedEffect s;
    host_io::Result<std::unique_ptr<LoadedModule>> loaded = load_module(path);
    EXPECT_TRUE(loaded.ok()) << loaded.error;
    s.module = std::move(loaded.value);
    if (!s.module) return s;
    s.effect = create_effect(*s.module, 1920, 1080);
    EXPECT_EQ(start_effect(*s.effect), PF_Err_NONE);
    return s;
}

inline StartedEffect start_test_effect(const ModuleCase& m) {
    return start_effect_at(module_path(m.file));
}

// A bitmap resource of a loaded module, released when it goes.
struct ModuleBitmap {
    BitmapHandle handle = nullptr;
    PixelSurface pixels{};
    ModuleBitmap(const LoadedModule& module, int32_t id)
        : handle(load_bitmap_resource(&module.info, id)) {
        EXPECT_TRUE(handle) << "bitmap " << id;
        if (handle) bitmap_surface(handle, &pixels);
    }
    ~ModuleBitmap() {
        if (handle) delete_bitmap(handle);
    }
    ModuleBitmap(const ModuleBitmap&) = delete;
    ModuleBitmap& operator=(const ModuleBitmap&) = delete;
    ColorRef at(int32_t x, int32_t y) const {
        const uint8_t* p = pixels.pixels + static_cast<size_t>(y) * pixels.stride + 3 * x;
        return make_color(p[0], p[1], p[2]);
    }
};

// Pixels of the w x h window rectangle at (x, y) that differ from the bitmap's top-left w x h.
inline int64_t differences(const HostPanel& panel, int32_t x, int32_t y, int32_t w, int32_t h,
                           const ModuleBitmap& bitmap) {
    int64_t count = 0;
    for (int32_t row = 0; row < h; ++row)
        for (int32_t col = 0; col < w; ++col)
            count += panel_pixel(panel, x + col, y + row) != bitmap.at(col, row);
    return count;
}

// Window pixels outside the rectangle (x, y, w, h) that are not the host's background.
inline int64_t painted_outside(const HostPanel& panel, int32_t x, int32_t y, int32_t w, int32_t h) {
    int64_t count = 0;
    for (int32_t py = 0; py < panel.window_height; ++py)
        for (int32_t px = 0; px < panel.window_width; ++px) {
            const bool inside = px >= x && px < x + w && py >= y && py < y + h;
            count += !inside && panel_pixel(panel, px, py) != kPanelBackground;
        }
    return count;
}

inline bool all_background(const HostPanel& panel) {
    return painted_outside(panel, 0, 0, 0, 0) == 0;
}
