// The "Information" panel of a real module drawing into a real device context (a memory DC with
// a DIB section, as the host's window surface): the banner after a draw, and the lit and plain
// buttons after hovers, read back through the context and compared with the artwork files.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/effect_instance.h"
#include "host/module_loader.h"
#include "host/effect_controls.h"
#include "tests/win32/test_support.h"

namespace {

using win32_test::bin_dir;

struct Panel : ::testing::Test {
    std::unique_ptr<LoadedModule> module;
    std::unique_ptr<EffectInstance> effect;
    std::unique_ptr<HostPanel> panel;

    void SetUp() override {
        host_io::Result<std::unique_ptr<LoadedModule>> loaded =
            load_module(bin_dir() + "/TessalineUp.AEX");
        ASSERT_TRUE(loaded.ok()) << loaded.error;
        module = std::move(loaded.value);
        effect = create_effect(*module, 640, 360);
        ASSERT_EQ(start_effect(*effect), PF_Err_NONE);
        panel = create_host_panel();
        ASSERT_TRUE(panel);
        attach_panel(*effect, *panel);
    }
    void TearDown() override {
        if (effect) {
            detach_panel(*effect);
            finish_effect(*effect);
        }
        effect.reset();
        panel.reset();
        module.reset();
    }

    // How many pixels of the w x h rectangle at (x, y) of the window differ from the image's
    // top-left w x h pixels.
    int64_t differences(const win32_test::BmpFile& image, int32_t x, int32_t y, int32_t w,
                        int32_t h) const {
        int64_t n = 0;
        for (int32_t j = 0; j < h; ++j)
            for (int32_t i = 0; i < w; ++i)
                n += panel_pixel(*panel, x + i, y + j) != image.at(i, j);
        return n;
    }
};

TEST_F(Panel, DrawsTheBannerAndLightsTheButtonUnderThePointer) {
    const win32_test::BmpFile banner("plugins/up/resources/bitmap_779.bmp");
    const win32_test::BmpFile about_lit("plugins/shared/resources/bitmap_780.bmp");
    const win32_test::BmpFile about_plain("plugins/shared/resources/bitmap_781.bmp");
    const win32_test::BmpFile help_lit("plugins/shared/resources/bitmap_782.bmp");
    const win32_test::BmpFile help_plain("plugins/shared/resources/bitmap_783.bmp");
    const int32_t L = panel->left, T = panel->top;

    EXPECT_EQ(panel_pixel(*panel, L + 5, T + 5), kPanelBackground);  // nothing drawn yet
    ASSERT_EQ(send_panel_draw(*effect, *panel), PF_Err_NONE);
    EXPECT_EQ(differences(banner, L, T, 360, 63), 0);
    EXPECT_EQ(panel_pixel(*panel, L + 362, T + 5), kPanelBackground);  // right of the banner
    EXPECT_GT(panel->context_requests, 0);

    const struct {
        int32_t x, y;
        const win32_test::BmpFile &help, &about;
    } hovers[] = {
        {L + 13, T + 10, help_lit, about_plain},    // Help's first pixel
        {L + 110, T + 45, help_plain, about_lit},   // About's last
        {L + 61, T + 20, help_plain, about_plain},  // between the two
        {L + 30, T + 46, help_plain, about_plain},  // below Help
    };
    for (const auto& h : hovers) {
        ASSERT_EQ(send_panel_hover(*effect, *panel, h.x, h.y), PF_Err_NONE);
        EXPECT_EQ(differences(h.help, L + 13, T + 10, 46, 45), 0) << h.x << "," << h.y;
        EXPECT_EQ(differences(h.about, L + 64, T + 10, 46, 45), 0) << h.x << "," << h.y;
    }
}

TEST_F(Panel, TheHelpButtonOpensTheHelpFileBesideTheModuleWithTheMainWindowAsOwner) {
    HMODULE handle = static_cast<HMODULE>(module->library.handle);
    ASSERT_TRUE(win32_test::record_shell_opens(handle));
    HWND main_window = reinterpret_cast<HWND>(static_cast<INT_PTR>(0x1234));  // never touched
    effect->main_window = main_window;
    char path[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameA(handle, path, sizeof path);
    ASSERT_GT(n, 0u);
    std::string want(path, n);
    want = want.substr(0, want.find_last_of('\\') + 1) + "qmtessaline.chm";

    ASSERT_EQ(send_panel_draw(*effect, *panel), PF_Err_NONE);
    const int32_t L = panel->left, T = panel->top;
    // A click anywhere in Help's columns, whatever its height; none between the buttons.
    ASSERT_EQ(send_panel_click(*effect, *panel, L + 61, T + 20), PF_Err_NONE);
    EXPECT_TRUE(win32_test::g_shell_opens.empty());
    ASSERT_EQ(send_panel_click(*effect, *panel, L + 13, T + 80), PF_Err_NONE);
    ASSERT_EQ(win32_test::g_shell_opens.size(), 1u);
    const win32_test::ShellOpen& open = win32_test::g_shell_opens[0];
    EXPECT_EQ(open.target, want);
    EXPECT_EQ(open.verb, "open");
    EXPECT_EQ(open.owner, main_window);
    EXPECT_EQ(open.show, SW_SHOW);
}

}  // namespace
