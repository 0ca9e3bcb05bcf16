// The About box of a real module as a real modal dialog (needs a display: run under xvfb-run):
// PF_Cmd_ABOUT runs dialog 777 over the host's main window; picture 1047 is drawn (pixels read
// back through the picture's device context equal the artwork), the web button asks the shell
// to open the maker's address with the dialog as owner and leaves the dialog open, and Escape
// and Enter end it. (The module's import of ShellExecuteA is pointed at a recorder: nothing is
// opened for real.)
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/effect_instance.h"
#include "host/module_loader.h"
#include "tests/win32/test_support.h"

namespace {

using win32_test::bin_dir;

// What the timer saw of the running dialog, and the key it pressed.
struct Seen {
    HWND main_window = nullptr;
    WPARAM key = 0;
    bool found = false;
    HWND owner = nullptr;
    int picture_width = 0, picture_height = 0;
    std::vector<std::pair<POINT, COLORREF>> pixels;
    int ticks = 0;
    bool open_after_web_button = false;
    HWND dialog = nullptr;
};
Seen g_seen;

const POINT kProbes[] = {{10, 10}, {240, 170}, {470, 330}, {100, 300}};

void CALLBACK look_and_press(HWND, UINT, UINT_PTR, DWORD) {
    if (++g_seen.ticks > 100) {  // 10 s without a dialog: give up rather than hang
        PostQuitMessage(1);
        return;
    }
    HWND dialog = FindWindowA(MAKEINTATOM(0x8002), "About Tessaline");  // the dialog class
    if (!dialog || g_seen.found || !IsWindowVisible(dialog)) return;
    HWND picture = FindWindowExA(dialog, nullptr, "Static", nullptr);  // the first item
    std::vector<std::pair<POINT, COLORREF>> pixels;
    if (picture) {
        RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        HDC dc = GetDC(picture);
        for (const POINT& p : kProbes)
            pixels.push_back({p, GetPixel(dc, p.x, p.y)});
        ReleaseDC(picture, dc);
    }
    // A dialog that the display has not shown yet reads as invalid: look again next time,
    // until the time runs out (then what was read is what the test sees).
    bool shown = picture != nullptr;
    for (const auto& p : pixels)
        shown = shown && p.second != CLR_INVALID;
    if (!shown && g_seen.ticks < 80) return;
    g_seen.found = true;
    g_seen.owner = GetWindow(dialog, GW_OWNER);
    if (picture) {
        RECT r{};
        GetClientRect(picture, &r);
        g_seen.picture_width = r.right - r.left;
        g_seen.picture_height = r.bottom - r.top;
    }
    g_seen.pixels = pixels;
    // The web button: the shell is asked to open the address, and the dialog stays.
    SendMessageA(GetDlgItem(dialog, 7774), BM_CLICK, 0, 0);
    g_seen.open_after_web_button = IsWindow(dialog) && IsWindowVisible(dialog);
    g_seen.dialog = dialog;
    PostMessageA(dialog, WM_KEYDOWN, g_seen.key, 0);
    PostMessageA(dialog, WM_KEYUP, g_seen.key, 0);
}

struct AboutBox : ::testing::Test {
    std::unique_ptr<LoadedModule> module;
    std::unique_ptr<EffectInstance> effect;
    HWND main_window = nullptr;

    void SetUp() override {
        host_io::Result<std::unique_ptr<LoadedModule>> loaded =
            load_module(bin_dir() + "/TessalineUp.AEX");
        ASSERT_TRUE(loaded.ok()) << loaded.error;
        module = std::move(loaded.value);
        effect = create_effect(*module, 640, 360);
        ASSERT_EQ(start_effect(*effect), PF_Err_NONE);
        main_window =
            CreateWindowExA(0, "STATIC", "Tessaline host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                            800, 600, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(main_window, nullptr);
        effect->main_window = main_window;
        ASSERT_TRUE(win32_test::record_shell_opens(static_cast<HMODULE>(module->library.handle)));
    }
    void TearDown() override {
        if (effect) finish_effect(*effect);
        effect.reset();
        module.reset();
        if (main_window) DestroyWindow(main_window);
    }

    // Runs PF_Cmd_ABOUT while a timer looks at the dialog and presses `key`.
    void run_about(WPARAM key) {
        g_seen = Seen{};
        g_seen.key = key;
        const UINT_PTR timer = SetTimer(nullptr, 0, 100, look_and_press);
        EXPECT_EQ(run_command(*effect, PF_Cmd_ABOUT), PF_Err_NONE);
        KillTimer(nullptr, timer);
        EXPECT_TRUE(g_seen.found) << "no About box appeared";
        EXPECT_EQ(FindWindowA(MAKEINTATOM(0x8002), "About Tessaline"), nullptr)
            << "the About box is still open";
    }
};

TEST_F(AboutBox, ShowsPicture1047OpensTheWebAddressAndEndsOnEscapeAndOnEnter) {
    const win32_test::BmpFile artwork("plugins/shared/resources/bitmap_1047.bmp");
    ASSERT_EQ(artwork.width, 479);
    for (WPARAM key : {WPARAM(VK_ESCAPE), WPARAM(VK_RETURN)}) {
        run_about(key);
        EXPECT_EQ(g_seen.owner, main_window) << "the dialog's owner is the host's main window";
        EXPECT_EQ(g_seen.picture_width, 479);
        EXPECT_EQ(g_seen.picture_height, 338);
        ASSERT_EQ(g_seen.pixels.size(), sizeof kProbes / sizeof kProbes[0]);
        for (const auto& [p, colour] : g_seen.pixels)
            EXPECT_EQ(colour, artwork.at(p.x, p.y)) << "picture pixel " << p.x << "," << p.y;
        EXPECT_TRUE(g_seen.open_after_web_button);
        ASSERT_EQ(win32_test::g_shell_opens.size(), 1u);
        const win32_test::ShellOpen& open = win32_test::g_shell_opens[0];
        EXPECT_EQ(open.target, TESSALINE_WEB_ADDRESS);
        EXPECT_EQ(open.verb, "open");
        EXPECT_EQ(open.owner, g_seen.dialog);  // the dialog itself is the owner
        EXPECT_EQ(open.show, SW_SHOW);
        win32_test::g_shell_opens.clear();
    }
}

}  // namespace
