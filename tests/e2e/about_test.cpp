// The About box of the real modules through the host's main window: dialog 777 as the host
// draws it, the inputs that end it, the web button that does not, and the `about` command.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "controls_fixture.h"
#include "host/io/png_io.h"
#include "host/main_window.h"

namespace {

namespace fs = std::filesystem;

// The empty subclass gives these tests a suite name of their own and keeps everything ControlsTest
// provides.
class AboutBox : public ControlsTest {};

// 336 x 331 dialog units are 504 x 538 pixels; the frame and the caption bar go around them.
constexpr int32_t kClientLeft = kDialogFrame;
// The client area starts below both the frame and the caption bar, while on the left only the
// frame comes before it.
constexpr int32_t kClientTop = kDialogFrame + kDialogCaption;
// 336 x 6 / 4 = 504, plus a frame on either side.
constexpr int32_t kImageWidth = 504 + 2 * kDialogFrame;
// 331 x 13 / 8 = 537.9, rounded to 538. kClientTop already holds the top frame and the caption, so
// one more frame closes the bottom.
constexpr int32_t kImageHeight = 538 + kClientTop + kDialogFrame;

// Alpha is dropped, so the result compares directly with a make_color value.
ColorRef image_pixel(const host_io::Image& image, int32_t x, int32_t y) {
    const PF_Pixel& p = image.row8(y)[x];
    return make_color(p.red, p.green, p.blue);
}

// Integer brightness from 0 to 255: the weights add up to 1000, so white gives 255 and pure blue
// 114 x 255 / 1000 = 29.
int luminance(ColorRef c) {
    return (299 * color_red(c) + 587 * color_green(c) + 114 * color_blue(c)) / 1000;
}

// Pixels of the rectangle darker or lighter than a threshold (text on a face or a bar).
int64_t count_pixels(const host_io::Image& image, const PixelRect& r, bool dark, int threshold) {
    int64_t n = 0;
    // The right and bottom edges are exclusive, so an empty rectangle counts 0.
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x) {
            const int l = luminance(image_pixel(image, x, y));
            // Both comparisons are strict: a pixel exactly at the threshold is neither dark nor
            // light.
            n += dark ? l < threshold : l > threshold;
        }
    return n;
}

PixelRect in_image(const DialogTemplate& d, const DialogItem& item) {
    // This rectangle is relative to the client area, but the image includes the frame and caption,
    // so every edge is shifted by the client offset.
    PixelRect r = dialog_item_rect(d, item.x, item.y, item.width, item.height);
    return PixelRect{r.left + kClientLeft, r.top + kClientTop, r.right + kClientLeft,
                     r.bottom + kClientTop};
}

// Kind and id must both match. The first match wins, the result points to the template's own item
// and not to a copy, and nullptr means there is none.
const DialogItem* find_item(const DialogTemplate& d, int32_t kind, int32_t id) {
    for (int32_t i = 0; i < d.item_count; ++i)
        if (d.items[i].kind == kind && d.items[i].id == id) return &d.items[i];
    return nullptr;
}

std::vector<unsigned char> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened fails the test here without stopping it; the empty result then
    // differs from any resource that has bytes.
    EXPECT_TRUE(in) << path;
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// The committed artwork and the configured About box are what each module carries: the banner
// of its own plug-in, the rest shared.
TEST_F(AboutBox, EachModuleCarriesItsArtworkAndDialog) {
    const std::string plugins = std::string(TESSALINE_TEST_SOURCE_DIR) + "/plugins/";
    // Paired with all_modules() by index, so the order must match, and a new module needs its
    // folder added here.
    const char* dirs[] = {"basement", "up", "single"};
    for (size_t i = 0; i < all_modules().size(); ++i) {
        const ModuleCase& m = all_modules()[i];
        SCOPED_TRACE(m.name);
        auto module = load_test_module(m.file);
        ASSERT_TRUE(module);
        struct Resource {
            const char* type;
            int32_t id;
            std::string file;
        };
        const Resource resources[] = {
            {"BITMAP", 779, plugins + dirs[i] + "/resources/bitmap_779.bmp"},
            {"BITMAP", 780, plugins + "shared/resources/bitmap_780.bmp"},
            {"BITMAP", 781, plugins + "shared/resources/bitmap_781.bmp"},
            {"BITMAP", 782, plugins + "shared/resources/bitmap_782.bmp"},
            {"BITMAP", 783, plugins + "shared/resources/bitmap_783.bmp"},
            {"BITMAP", 1047, plugins + "shared/resources/bitmap_1047.bmp"},
            {"DIALOG", 777, TESSALINE_DIALOG_777_FILE},
        };
        for (const Resource& r : resources) {
            const ResourceEntry* e = find_resource(&module->info, r.type, r.id);
            // Fatal, because the comparison below reads through e.
            ASSERT_TRUE(e) << r.type << " " << r.id;
            EXPECT_EQ(std::vector<unsigned char>(e->data, e->data + e->size), file_bytes(r.file))
                << r.type << " " << r.id;
        }
    }
}

TEST_F(AboutBox, TheDialogShowsItsPictureCaptionAndButtons) {
    for (const ModuleCase& m : all_modules()) {
        SCOPED_TRACE(m.name);
        auto module = load_test_module(m.file);
        ASSERT_TRUE(module);
        DialogTemplate d;
        // The item rectangles used below come from the module's own template, so the drawing is
        // checked against the resource it was made from.
        ASSERT_EQ(load_dialog_template(&module->info, 777, &d), 1);
        const DialogItem* web = find_item(d, DIALOG_ITEM_BUTTON, 7774);
        const DialogItem* close = find_item(d, DIALOG_ITEM_BUTTON, IDCANCEL);
        const DialogItem* picture = find_item(d, DIALOG_ITEM_PICTURE, DIALOG_NO_ID);
        ASSERT_TRUE(web && close && picture);
        EXPECT_STREQ(web->text, TESSALINE_WEB_ADDRESS);
        EXPECT_STREQ(close->text, "Close");
        EXPECT_TRUE(close->flags & DIALOG_ITEM_DEFAULT);
        EXPECT_EQ(picture->bitmap_id, 1047);

        auto effect = create_effect(*module, 640, 360);
        HostMainWindow window;
        // One Escape ends the dialog, so exactly one showing is recorded.
        window.script = {press_escape()};
        // The window must be attached before the command runs, since the dialog is shown through
        // it.
        attach_main_window(*effect, window);
        EXPECT_EQ(run_command(*effect, PF_Cmd_ABOUT), PF_Err_NONE);
        ASSERT_EQ(window.shown.size(), 1u);
        const ShownDialog& shown = window.shown[0];
        EXPECT_EQ(shown.dialog_id, 777);
        EXPECT_EQ(shown.caption, "About Tessaline");
        EXPECT_EQ(shown.inputs_so_far, 0);
        const host_io::Image& image = shown.image;
        // The size checks are fatal because the pixel reads below rely on these dimensions.
        ASSERT_EQ(image.width, kImageWidth) << shown.error;
        ASSERT_EQ(image.height, kImageHeight);

        // The picture: bitmap 1047 at its own size from the item's corner, pixel for pixel.
        ModuleBitmap art(*module, 1047);
        ASSERT_EQ(art.pixels.width, 479);
        ASSERT_EQ(art.pixels.height, 338);
        const PixelRect at = in_image(d, *picture);
        EXPECT_EQ(at.left, kClientLeft + 12);
        EXPECT_EQ(at.top, kClientTop + 8);
        // Differences are counted and checked once, so a bad picture gives one failure and not up
        // to 479 x 338 = 161902 of them.
        int64_t wrong = 0;
        for (int32_t y = 0; y < art.pixels.height; ++y)
            for (int32_t x = 0; x < art.pixels.width; ++x)
                wrong += image_pixel(image, at.left + x, at.top + y) != art.at(x, y);
        EXPECT_EQ(wrong, 0);

        // The caption bar: white caption text over the dark blue of its left end.
        const PixelRect caption{kDialogFrame + 4, kDialogFrame, kDialogFrame + 120,
                                kDialogFrame + kDialogCaption - 1};
        // Light pixels above 200 stand for the text and dark ones below 80 for the bar. Minimum
        // counts show that both are there without fixing the shape of the letters.
        EXPECT_GT(count_pixels(image, caption, false, 200), 60) << "caption text";
        EXPECT_GT(count_pixels(image, caption, true, 80), 500) << "caption bar";

        // The buttons: dark caption text on the light face, inside the mapped rectangles
        // (Close at 132,301 and the web button at 218,301, 82 x 14 units each).
        const PixelRect close_rect = in_image(d, *close);
        const PixelRect web_rect = in_image(d, *web);
        // 132 x 6 / 4 = 198 and 218 x 6 / 4 = 327 across; 301 x 13 / 8 = 489.1 down, which gives
        // 489.
        EXPECT_EQ(close_rect.left, kClientLeft + 198);
        EXPECT_EQ(web_rect.left, kClientLeft + 327);
        EXPECT_EQ(close_rect.top, kClientTop + 489);
        for (const PixelRect& r : {close_rect, web_rect}) {
            // Three pixels in from each edge keeps the border out of the count; the black outline
            // of Close would otherwise pass for text.
            const PixelRect inside{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3};
            EXPECT_GT(count_pixels(image, inside, true, 100), 15) << "button text";
            EXPECT_GT(count_pixels(image, inside, false, 190), 1000) << "button face";
        }
        // The web caption (the whole address) has more ink than "Close".
        const auto ink = [&](const PixelRect& r) {
            return count_pixels(image, PixelRect{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3},
                                true, 100);
        };
        EXPECT_GT(ink(web_rect), ink(close_rect));
        // Close is the default button: outlined in black.
        EXPECT_EQ(image_pixel(image, close_rect.left, close_rect.top + 5), make_color(0, 0, 0));
        // The same spot on the web button's left edge must not be black, so the outline sets Close
        // apart.
        EXPECT_NE(image_pixel(image, web_rect.left, web_rect.top + 5), make_color(0, 0, 0));
    }
}

TEST_F(AboutBox, EscapeEnterAndCloseEndItTheWebButtonLeavesItOpen) {
    const std::string web = TESSALINE_WEB_ADDRESS;
    struct Case {
        const char* name;
        std::vector<DialogInput> script;
        // One showing for each input used, plus one if the inputs run out with the box still open.
        // "web alone" gives 2: the showing that got the button press and the one that found the
        // script empty.
        size_t requests;  // 1: ended on the first input
        // Targets in the order they were opened; two presses must give two entries.
        std::vector<std::string> opened;
    };
    const Case cases[] = {
        {"Escape", {press_escape()}, 1, {}},
        {"Enter", {press_enter()}, 1, {}},
        {"Close", {press_button(IDCANCEL)}, 1, {}},
        {"close box", {close_box()}, 1, {}},
        {"web, then Escape", {press_button(7774), press_escape()}, 2, {web}},
        {"web, web, then Enter",
         {press_button(7774), press_button(7774), press_enter()},
         3,
         {web, web}},
        // The inputs run out while it is open: the host closes it, and it ends all the same.
        {"web alone", {press_button(7774)}, 2, {web}},
        {"no input", {}, 1, {}},
    };
    auto module = load_test_module("TessalineSingle.AEX");
    ASSERT_TRUE(module);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new effect and window for each case, so shown and opened start empty.
        auto effect = create_effect(*module, 640, 360);
        HostMainWindow window;
        // No pixels are looked at here, only the requests and the opened targets.
        window.draw_dialogs = false;
        window.script = c.script;
        attach_main_window(*effect, window);
        EXPECT_EQ(run_command(*effect, PF_Cmd_ABOUT), PF_Err_NONE);
        EXPECT_EQ(window.shown.size(), c.requests);
        // The first showing has had no input, the second has had one, and so on.
        for (size_t i = 0; i < window.shown.size(); ++i)
            EXPECT_EQ(window.shown[i].inputs_so_far, static_cast<int32_t>(i));
        std::vector<std::string> opened;
        for (const OpenedTarget& t : window.opened) {
            opened.push_back(t.target);
            EXPECT_EQ(t.show_command, SW_SHOW);
        }
        EXPECT_EQ(opened, c.opened);
        // Whichever way the box ended, no dialog may stay alive after the command.
        EXPECT_EQ(platform_live_dialogs(), 0);
    }
}

TEST_F(AboutBox, WithoutAMainWindowTheCommandStillSucceeds) {
    auto module = load_test_module("Tessaline.AEX");
    ASSERT_TRUE(module);
    // Unlike in the tests above, no window is attached to this effect.
    auto effect = create_effect(*module, 640, 360);
    PF_OutData out{};
    EXPECT_EQ(run_command(*effect, PF_Cmd_ABOUT, nullptr, nullptr, &out), PF_Err_NONE);
    // Nor may the command leave a message for the host to show.
    EXPECT_EQ(out.return_msg[0], '\0');
    // A window that cannot run dialogs is no better, and no worse.
    HostWindow mute{nullptr, nullptr, nullptr};
    // All three members of mute are null, so the effect has a window but nothing to call in it.
    effect->main_window = &mute;
    EXPECT_EQ(run_command(*effect, PF_Cmd_ABOUT), PF_Err_NONE);
}

TEST_F(AboutBox, AboutCommandWritesTheDialogImage) {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folder.
    const fs::path dir =
        fs::temp_directory_path() / ("tessaline_about_cli_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string png = (dir / "about.png").string();
    // The web button leaves the box open, so Enter is the second input; hence "ended after input
    // 2" below.
    CliResult r = run_tessaline({"about", "up", "-o", png, "--input", "web", "--input", "enter"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("about: dialog 777 \"About Tessaline\" shown"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("the dialog ended after input 2\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(std::string("opened ") + TESSALINE_WEB_ADDRESS + "\n"), std::string::npos)
        << r.out;
    host_io::Result<host_io::Image> image = host_io::read_png(png);
    ASSERT_TRUE(image.ok()) << image.error;
    // The saved image has the size seen through the host window, so the frame and caption are part
    // of it.
    EXPECT_EQ(image.value.width, kImageWidth);
    EXPECT_EQ(image.value.height, kImageHeight);

    // No input here ends the box; the command must say so and still exit with 0.
    CliResult open = run_tessaline({"about", "single", "-o", png, "--input", "web"});
    ASSERT_EQ(open.status, 0) << open.err;
    EXPECT_NE(open.out.find("stayed open after every input"), std::string::npos) << open.out;

    // An input name the command does not know must give status 2 and leave no image behind.
    CliResult bad = run_tessaline({"about", "up", "-o", (dir / "no.png").string(), "--input", "f"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_FALSE(fs::exists(dir / "no.png"));
    fs::remove_all(dir);
}

}  // namespace
