// The "Information" panel of the real modules in the host's Effect Controls window: the banner
// at the update rectangle, the lit buttons under the pointer with their inclusive bounds, the
// host's "do not draw", other windows' events, and what a click opens.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "controls_fixture.h"
#include "host/param_store.h"
#include "host/main_window.h"

namespace {

namespace fs = std::filesystem;

// Starts a module as an effect, attaches a host panel, sends it draw, hover and click events, and
// compares the panel's pixels with bitmaps from the module's own resources. The order of events
// matters: the module keeps the origin from a normal draw and uses it to place later hovers, and a
// "do not draw" stays in force until the next normal draw. Clicks are judged by what the host's
// main window recorded, not by pixels. Panels and windows often live shorter than the effect, so
// they are detached from it before they go.
class Panel : public ControlsTest {};

constexpr int32_t kBannerW = 360, kBannerH = 63;
// The image size is not the sensitive area: hovers count from 13 to 59 across, 47 columns for a
// 46-pixel image, and from 10 to 45 down, 36 rows for a 45-pixel one.
constexpr int32_t kButtonW = 46, kButtonH = 45;

// Which image each button shows: 1 lit, 0 plain, -1 neither.
struct ButtonStates {
    int help, about;
    bool operator==(const ButtonStates& o) const { return help == o.help && about == o.about; }
};
// GoogleTest picks this up by argument-dependent lookup, so a failed comparison prints the two
// states instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const ButtonStates& s) {
    return os << "{help " << s.help << ", about " << s.about << "}";
}

// Reads the four button images from the module under test. Declare it after the StartedEffect, so
// that it is destroyed before the module it was built from.
struct Buttons {
    ModuleBitmap about_lit, about_plain, help_lit, help_plain;
    explicit Buttons(const LoadedModule& m)
        : about_lit(m, 780), about_plain(m, 781), help_lit(m, 782), help_plain(m, 783) {}

    // Only an exact match counts. A half-painted or shifted button gives -1, which no expected
    // state contains, so it fails instead of passing as plain.
    static int state(const HostPanel& p, int32_t x, int32_t y, const ModuleBitmap& lit,
                     const ModuleBitmap& plain) {
        if (differences(p, x, y, kButtonW, kButtonH, lit) == 0) return 1;
        if (differences(p, x, y, kButtonW, kButtonH, plain) == 0) return 0;
        return -1;
    }
    // The images start at L+13 and L+64. Help covers columns 13 to 58 and About 64 to 109, so the
    // two never overlap.
    ButtonStates shown(const HostPanel& p) const {
        return {state(p, p.left + 13, p.top + 10, help_lit, help_plain),
                state(p, p.left + 64, p.top + 10, about_lit, about_plain)};
    }
};

TEST_F(Panel, BannerLiesAtTheUpdateRectanglesOrigin) {
    struct Origin {
        int32_t left, top;
    };
    // The last pair has unlike coordinates, so a fixed origin or swapped left and top would show.
    const Origin origins[] = {{kPanelDefaultLeft, kPanelDefaultTop}, {0, 0}, {7, 61}};
    for (const ModuleCase& m : all_modules()) {
        StartedEffect s = start_test_effect(m);
        ASSERT_TRUE(s);
        ModuleBitmap banner(*s.module, 779);
        EXPECT_EQ(banner.pixels.width, kBannerW);
        EXPECT_EQ(banner.pixels.height, kBannerH);
        for (const Origin& o : origins) {
            SCOPED_TRACE(std::string(m.name) + " at " + std::to_string(o.left) + "," +
                         std::to_string(o.top));
            // A new panel for each origin starts unpainted, while the effect is kept, so each draw
            // must replace the origin left by the one before.
            std::unique_ptr<HostPanel> panel = create_host_panel(o.left, o.top);
            ASSERT_TRUE(panel);
            attach_panel(*s.effect, *panel);
            EXPECT_EQ(send_panel_draw(*s.effect, *panel), PF_Err_NONE);
            EXPECT_EQ(differences(*panel, o.left, o.top, kBannerW, kBannerH, banner), 0);
            // The rest of the 385 x 88 area and the window around it are the host's.
            EXPECT_EQ(painted_outside(*panel, o.left, o.top, kBannerW, kBannerH), 0);
            // The effect outlives this panel, which is destroyed at the end of the pass.
            detach_panel(*s.effect);
        }
    }
}

TEST_F(Panel, ANarrowPanelCutsTheBannerAtItsRightEdge) {
    StartedEffect s = start_test_effect(all_modules()[2]);
    ASSERT_TRUE(s);
    ModuleBitmap banner(*s.module, 779);
    // The widths straddle the banner's 360: at 361 it fits with a column to spare, at 360 exactly,
    // at 359 it loses one column, and at 1 a single column is left.
    for (int32_t width : {385, 361, 360, 359, 200, 46, 1}) {
        SCOPED_TRACE(width);
        std::unique_ptr<HostPanel> panel = create_host_panel(20, 30, width, 88);
        ASSERT_TRUE(panel);
        attach_panel(*s.effect, *panel);
        EXPECT_EQ(send_panel_draw(*s.effect, *panel), PF_Err_NONE);
        // Only the visible part is compared: 385 gives 360 columns, 200 gives 200. The check
        // outside that part then proves that nothing spilled over the panel's edge.
        const int32_t shown = std::min(width, kBannerW);
        EXPECT_EQ(differences(*panel, 20, 30, shown, kBannerH, banner), 0);
        EXPECT_EQ(painted_outside(*panel, 20, 30, shown, kBannerH), 0);
        detach_panel(*s.effect);
    }
}

TEST_F(Panel, TheButtonUnderThePointerIsLitWithinInclusiveBounds) {
    struct Case {
        int32_t dx, dy;  // from (L, T)
        ButtonStates expected;
    };
    // Help answers for 13 to 59 across and About for 64 to 110, both from 10 to 45 down. So (59,
    // 45) lights Help, while (60, 20) and (30, 46) light nothing.
    const Case cases[] = {
        {13, 10, {1, 0}},  {59, 45, {1, 0}},  {13, 45, {1, 0}}, {59, 10, {1, 0}},  {36, 27, {1, 0}},
        {12, 20, {0, 0}},  {60, 20, {0, 0}},  {61, 20, {0, 0}}, {62, 20, {0, 0}},  {63, 20, {0, 0}},
        {64, 10, {0, 1}},  {110, 45, {0, 1}}, {87, 27, {0, 1}}, {111, 20, {0, 0}}, {30, 46, {0, 0}},
        {80, 46, {0, 0}},  {30, 87, {0, 0}},  {30, 9, {0, 0}},  {80, 9, {0, 0}},   {-5, -5, {0, 0}},
        {200, 30, {0, 0}}, {30, 200, {0, 0}},
    };
    for (const ModuleCase& m : all_modules()) {
        StartedEffect s = start_test_effect(m);
        ASSERT_TRUE(s);
        Buttons buttons(*s.module);
        std::unique_ptr<HostPanel> panel = create_host_panel();
        ASSERT_TRUE(panel);
        attach_panel(*s.effect, *panel);
        ASSERT_EQ(send_panel_draw(*s.effect, *panel), PF_Err_NONE);
        const int32_t L = panel->left, T = panel->top;
        // The panel is not redrawn between cases, so a hover must also undo the last one: after
        // (36, 27) lights Help, (12, 20) has to paint it plain again.
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(m.name) + " at L+" + std::to_string(c.dx) + ", T+" +
                         std::to_string(c.dy));
            EXPECT_EQ(send_panel_hover(*s.effect, *panel, L + c.dx, T + c.dy), PF_Err_NONE);
            EXPECT_EQ(buttons.shown(*panel), c.expected);
            EXPECT_EQ(painted_outside(*panel, L, T, kBannerW, kBannerH), 0);
        }
        detach_panel(*s.effect);
    }
}

TEST_F(Panel, NothingIsPaintedAfterDontDrawUntilTheNextNormalDraw) {
    StartedEffect s = start_test_effect(all_modules()[1]);
    ASSERT_TRUE(s);
    Buttons buttons(*s.module);
    ModuleBitmap banner(*s.module, 779);
    std::unique_ptr<HostPanel> panel = create_host_panel();
    ASSERT_TRUE(panel);
    attach_panel(*s.effect, *panel);
    const int32_t L = panel->left, T = panel->top;

    // A first draw that the host forbids paints nothing, nor do the hovers after it.
    EXPECT_EQ(send_panel_draw(*s.effect, *panel, PF_EI_DONT_DRAW), PF_Err_NONE);
    // The whole window is checked, not just the banner's place, so a stray pixel elsewhere fails
    // too.
    EXPECT_TRUE(all_background(*panel));
    EXPECT_EQ(send_panel_hover(*s.effect, *panel, L + 20, T + 20), PF_Err_NONE);
    EXPECT_TRUE(all_background(*panel));

    // A normal draw paints and lets hovers paint again.
    EXPECT_EQ(send_panel_draw(*s.effect, *panel), PF_Err_NONE);
    EXPECT_EQ(differences(*panel, L, T, kBannerW, kBannerH, banner), 0);
    EXPECT_EQ(send_panel_hover(*s.effect, *panel, L + 20, T + 20), PF_Err_NONE);
    EXPECT_EQ(buttons.shown(*panel), (ButtonStates{1, 0}));

    // Forbidden again: the lit Help stays as it was, the About button is not lit.
    const std::vector<uint8_t> before = panel->pixels;
    EXPECT_EQ(send_panel_draw(*s.effect, *panel, PF_EI_DONT_DRAW), PF_Err_NONE);
    EXPECT_EQ(send_panel_hover(*s.effect, *panel, L + 80, T + 20), PF_Err_NONE);
    EXPECT_EQ(send_panel_hover(*s.effect, *panel, L + 5, T + 5), PF_Err_NONE);
    // Without the ban the hover at L+80 would light About and the one at L+5 would turn Help
    // plain. Comparing all pixels catches either.
    EXPECT_EQ(panel->pixels, before);

    EXPECT_EQ(send_panel_draw(*s.effect, *panel), PF_Err_NONE);
    EXPECT_EQ(send_panel_hover(*s.effect, *panel, L + 80, T + 20), PF_Err_NONE);
    // The ban must not leave Help stuck in its lit state: once painting is allowed again, only the
    // button under the pointer is lit.
    EXPECT_EQ(buttons.shown(*panel), (ButtonStates{0, 1}));
    detach_panel(*s.effect);
}

TEST_F(Panel, ATwirledClosedInformationIgnoresHovers) {
    StartedEffect s = start_test_effect(all_modules()[0]);
    ASSERT_TRUE(s);
    Buttons buttons(*s.module);
    std::unique_ptr<HostPanel> panel = create_host_panel();
    ASSERT_TRUE(panel);
    attach_panel(*s.effect, *panel);
    ASSERT_EQ(send_panel_draw(*s.effect, *panel), PF_Err_NONE);
    const std::vector<uint8_t> drawn = panel->pixels;
    // A reference into the effect's own parameter store, so the flag set here is what the next
    // event sees; a copy would change nothing.
    PF_ParamDef& information = stored_param(s.effect->params, 1)->value;
    information.flags |= PF_ParamFlag_COLLAPSE_TWIRLY;
    EXPECT_EQ(send_panel_hover(*s.effect, *panel, panel->left + 20, panel->top + 20), PF_Err_NONE);
    EXPECT_EQ(panel->pixels, drawn);
    information.flags &= ~PF_ParamFlag_COLLAPSE_TWIRLY;
    // The same point as before, with no draw in between: the flag alone held the first hover back,
    // and the origin survived the closed state.
    EXPECT_EQ(send_panel_hover(*s.effect, *panel, panel->left + 20, panel->top + 20), PF_Err_NONE);
    EXPECT_EQ(buttons.shown(*panel), (ButtonStates{1, 0}));
    detach_panel(*s.effect);
}

TEST_F(Panel, EventsOfTheCompositionAndLayerWindowsChangeNothing) {
    StartedEffect s = start_test_effect(all_modules()[1]);
    ASSERT_TRUE(s);
    Buttons buttons(*s.module);
    HostMainWindow window;
    window.draw_dialogs = false;
    attach_main_window(*s.effect, window);
    // The panel drawn at A; the other windows' events come with a port whose rectangle is B.
    std::unique_ptr<HostPanel> a = create_host_panel(24, 32);
    std::unique_ptr<HostPanel> b = create_host_panel(100, 5);
    ASSERT_TRUE(a && b);
    attach_panel(*s.effect, *a);
    ASSERT_EQ(send_panel_draw(*s.effect, *a), PF_Err_NONE);
    const std::vector<uint8_t> drawn = a->pixels;

    for (PF_WindowType w : {PF_Window_COMP, PF_Window_LAYER}) {
        SCOPED_TRACE(w);
        for (HostPanel* p : {a.get(), b.get()}) {
            attach_panel(*s.effect, *p);
            EXPECT_EQ(send_panel_draw(*s.effect, *p, PF_EI_NONE, w), PF_Err_NONE);
            EXPECT_EQ(send_panel_draw(*s.effect, *p, PF_EI_DONT_DRAW, w), PF_Err_NONE);
            EXPECT_EQ(send_panel_hover(*s.effect, *p, p->left + 20, p->top + 20, w), PF_Err_NONE);
            // Both edges and an inner point of each button, so every one of these clicks would
            // open something if it came from the panel's own window.
            for (int32_t dx : {13, 30, 59, 64, 80, 110})
                EXPECT_EQ(send_panel_click(*s.effect, *p, p->left + dx, p->top + 20, w),
                          PF_Err_NONE);
        }
        EXPECT_TRUE(all_background(*b));
        EXPECT_EQ(a->pixels, drawn);
    }
    // Checked once after 24 clicks: two window types, two panels, six positions each.
    EXPECT_TRUE(window.opened.empty());
    EXPECT_TRUE(window.shown.empty());

    // The origin learnt from A's draw still holds, and the "do not draw" of the other windows
    // was not taken: a hover over A's Help lights it.
    attach_panel(*s.effect, *a);
    // This point is (44, 52). Measured from B's origin (100, 5) it would be (-56, 47), outside
    // both buttons, so Help lights only if A's origin was kept.
    EXPECT_EQ(send_panel_hover(*s.effect, *a, a->left + 20, a->top + 20), PF_Err_NONE);
    EXPECT_EQ(buttons.shown(*a), (ButtonStates{1, 0}));
    detach_panel(*s.effect);
}

TEST_F(Panel, AClickOpensTheHelpFileOrTheAboutBoxWhateverItsY) {
    for (const ModuleCase& m : all_modules()) {
        SCOPED_TRACE(m.name);
        StartedEffect s = start_test_effect(m);
        ASSERT_TRUE(s);
        const std::string help =
            (fs::path(module_path(m.file)).parent_path() / "qmtessaline.chm").string();
        EXPECT_TRUE(fs::is_regular_file(help)) << help << " is built beside the modules";
        std::unique_ptr<HostPanel> panel = create_host_panel();
        ASSERT_TRUE(panel);
        attach_panel(*s.effect, *panel);
        ASSERT_EQ(send_panel_draw(*s.effect, *panel), PF_Err_NONE);
        const int32_t L = panel->left, T = panel->top;
        struct Case {
            int32_t dx, dy;
            bool help, about;
        };
        // The columns match the hover test, but the row does not count: (13, -40) and (13, 500)
        // open Help although a hover there lights nothing. The gap from 60 to 63 opens nothing.
        const Case cases[] = {
            {13, 20, true, false},   {13, -40, true, false},  {13, 500, true, false},
            {59, 46, true, false},   {36, 9, true, false},    {64, 20, false, true},
            {110, 20, false, true},  {110, -31, false, true}, {110, 300, false, true},
            {12, 20, false, false},  {60, 20, false, false},  {63, 20, false, false},
            {111, 20, false, false}, {300, 20, false, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE("L+" + std::to_string(c.dx) + ", T+" + std::to_string(c.dy));
            // A new window for each case starts with empty records, so the counts below belong to
            // this click alone.
            HostMainWindow window;
            window.draw_dialogs = false;
            // The scripted Escape ends the About box so that the click can return; a case that
            // shows no dialog leaves it unused.
            window.script = {press_escape()};
            attach_main_window(*s.effect, window);
            const std::vector<uint8_t> before = panel->pixels;
            EXPECT_EQ(send_panel_click(*s.effect, *panel, L + c.dx, T + c.dy), PF_Err_NONE);
            EXPECT_EQ(panel->pixels, before) << "a click paints nothing";
            if (c.help) {
                ASSERT_EQ(window.opened.size(), 1u);
                EXPECT_EQ(window.opened[0].target, help);
                EXPECT_EQ(window.opened[0].show_command, SW_SHOW);
                EXPECT_TRUE(window.opened[0].taken);
            } else {
                EXPECT_TRUE(window.opened.empty());
            }
            if (c.about) {
                ASSERT_EQ(window.shown.size(), 1u) << "shown once and ended by Escape";
                EXPECT_EQ(window.shown[0].dialog_id, 777);
                EXPECT_EQ(window.shown[0].caption, "About Tessaline");
            } else {
                EXPECT_TRUE(window.shown.empty());
            }
            // The window is destroyed at the end of this pass while the effect lives on, so the
            // pointer must not be left dangling.
            s.effect->main_window = nullptr;
        }
        detach_panel(*s.effect);
    }
}

// A copy of a module in a folder of its own, with the libraries it needs beside it; the folder
// goes when the copy does.
struct ModuleCopy {
    fs::path dir;
    fs::path path;
    ModuleCopy(const char* file, const std::string& name) {
        // The process id and the name keep test programs that run at the same time apart; a
        // leftover folder of the same name is cleared before use.
        dir = fs::temp_directory_path() /
              ("tessaline_panel_" + std::to_string(::getpid()) + "_" + name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        const fs::path bin = fs::path(module_path(file)).parent_path();
        path = dir / name;
        // Only the module itself is copied. The help file stays behind, and that absence is what
        // the test below relies on.
        fs::copy_file(bin / file, path);
        // Links are enough here, and remove_all deletes the links without touching the libraries
        // they point to.
        for (const char* lib : {"libVitrelle.so", "libtessaline_platform.so"})
            fs::create_symlink(bin / lib, dir / lib);
    }
    ~ModuleCopy() {
        std::error_code ignored;
        // The overload with an error code keeps a failed removal from throwing out of a
        // destructor, which would end the program.
        fs::remove_all(dir, ignored);
    }
};

TEST_F(Panel, TheHelpPathIsBesideTheModuleAndAMissingFileIsNoError) {
    // Under its own name, and renamed: the help file is looked for in the module's folder.
    for (const char* name : {"TessalineUp.AEX", "frost ornaments.aex"}) {
        SCOPED_TRACE(name);
        ModuleCopy copy("TessalineUp.AEX", name);
        StartedEffect s = start_effect_at(copy.path.string());
        ASSERT_TRUE(s);
        std::unique_ptr<HostPanel> panel = create_host_panel();
        ASSERT_TRUE(panel);
        HostMainWindow window;
        attach_panel(*s.effect, *panel);
        attach_main_window(*s.effect, window);
        ASSERT_EQ(send_panel_draw(*s.effect, *panel), PF_Err_NONE);

        // The click is built by hand instead of with send_panel_click, because the checks below
        // need the out_data and event records that the module may have written to.
        PF_EventExtra extra = panel_event_extra(*panel, PF_Event_DO_CLICK);
        extra.u.do_click.screen_point = PF_Point{panel->left + 13, panel->top + 20};
        PF_OutData out{};
        EXPECT_EQ(run_command(*s.effect, PF_Cmd_EVENT, nullptr, &extra, &out), PF_Err_NONE);
        ASSERT_EQ(window.opened.size(), 1u);
        EXPECT_EQ(window.opened[0].target, (copy.dir / "qmtessaline.chm").string());
        EXPECT_FALSE(window.opened[0].taken) << "there is no help file in the copy's folder";
        EXPECT_EQ(out.return_msg[0], '\0') << "no message";
        EXPECT_EQ(out.out_flags, 0);
        EXPECT_EQ(extra.evt_out_flags, 0);
        EXPECT_TRUE(window.shown.empty());
        detach_panel(*s.effect);
        // The effect runs the module's code, so it goes before the module. Doing both here also
        // ends the effect while the panel and window, which were declared later and would be
        // destroyed earlier, still exist.
        s.effect.reset();
        s.module.reset();
    }
}

TEST_F(Panel, EventsWithoutTheirRecordsAnswerNone) {
    StartedEffect s = start_test_effect(all_modules()[2]);
    ASSERT_TRUE(s);
    EXPECT_EQ(run_command(*s.effect, PF_Cmd_EVENT, nullptr, nullptr), PF_Err_NONE);
    // An event whose window record is missing, and a draw without a drawing port.
    std::unique_ptr<HostPanel> panel = create_host_panel();
    ASSERT_TRUE(panel);
    for (PF_EventType type : {PF_Event_DRAW, PF_Event_ADJUST_CURSOR, PF_Event_DO_CLICK}) {
        PF_EventExtra extra = panel_event_extra(*panel, type);
        extra.contextH = nullptr;
        EXPECT_EQ(run_command(*s.effect, PF_Cmd_EVENT, nullptr, &extra), PF_Err_NONE);
        // The record is rebuilt with its window context, but no panel was attached in this test,
        // so a draw finds no port.
        extra = panel_event_extra(*panel, type);
        EXPECT_EQ(run_command(*s.effect, PF_Cmd_EVENT, nullptr, &extra), PF_Err_NONE);
    }
    EXPECT_TRUE(all_background(*panel));
}

TEST_F(Panel, PanelCommandWritesTheImageAndSaysWhatAClickOpened) {
    const fs::path dir =
        fs::temp_directory_path() / ("tessaline_panel_cli_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string png = (dir / "panel.png").string();
    // 13 is the left edge of Help, and row 70 lies below the banner's 63 rows, so the command
    // shows the same freedom in y as a direct click.
    CliResult help =
        run_tessaline({"panel", "up", "-o", png, "--hover", "20,20", "--click", "13,70"});
    ASSERT_EQ(help.status, 0) << help.err;
    const std::string chm =
        (fs::path(module_path("TessalineUp.AEX")).parent_path() / "qmtessaline.chm").string();
    EXPECT_NE(help.out.find("opened " + chm + "\n"), std::string::npos) << help.out;
    EXPECT_TRUE(fs::is_regular_file(png));
    EXPECT_GT(fs::file_size(png), 1000u);

    CliResult about = run_tessaline({"panel", "single", "-o", png, "--click", "110,-3"});
    ASSERT_EQ(about.status, 0) << about.err;
    EXPECT_NE(about.out.find("about: dialog 777 \"About Tessaline\" shown"), std::string::npos)
        << about.out;

    // The malformed position is refused with status 2 before an image is written.
    CliResult bad = run_tessaline({"panel", "up", "-o", (dir / "no.png").string(), "--hover", "x"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_FALSE(fs::exists(dir / "no.png"));
    fs::remove_all(dir);
}

}  // namespace
