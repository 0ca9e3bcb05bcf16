// tessaline.exe's about and panel commands over a real main window (needs a display: this
// program runs under xvfb-run): the About box is dialog 777 with picture 1047 in the image read
// back through the dialog's device context, Escape and Enter end it, the web button's address
// is recorded; the panel is drawn into a real device context and answers hover and click.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/io/png_io.h"
#include "tests/win32/test_support.h"

namespace {

using win32_test::bin_dir;

struct ProgramRun {
    DWORD status = 1;
    std::string out;
};

// tessaline.exe with `arguments`, its standard output collected (carriage returns dropped).
ProgramRun run_tessaline(const std::string& arguments) {
    ProgramRun run;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return run;
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write_end;
    startup.hStdError = write_end;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    std::string command = "\"" + bin_dir() + "\\tessaline.exe\" " + arguments;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &process);
    CloseHandle(write_end);
    if (started) {
        char buffer[4096];
        DWORD n = 0;
        while (ReadFile(read_end, buffer, sizeof buffer, &n, nullptr) && n > 0)
            for (DWORD i = 0; i < n; ++i)
                if (buffer[i] != '\r') run.out += buffer[i];
        WaitForSingleObject(process.hProcess, 60000);
        GetExitCodeProcess(process.hProcess, &run.status);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    CloseHandle(read_end);
    return run;
}

std::string scratch_folder() {
    char dir[MAX_PATH];
    GetTempPathA(sizeof dir, dir);
    const std::string path = std::string(dir) + "tessaline_window_commands_" +
                             std::to_string(GetCurrentProcessId());
    CreateDirectoryA(path.c_str(), nullptr);
    return path;
}

COLORREF pixel(const host_io::Image& image, int32_t x, int32_t y) {
    const PF_Pixel& p = image.row8(y)[x];
    return RGB(p.red, p.green, p.blue);
}

// Where the whole of `artwork` lies in `image` pixel for pixel, or (-1, -1).
POINT find_artwork(const host_io::Image& image, const win32_test::BmpFile& artwork) {
    for (int32_t y0 = 0; y0 + artwork.height <= image.height; ++y0)
        for (int32_t x0 = 0; x0 + artwork.width <= image.width; ++x0) {
            if (pixel(image, x0, y0) != artwork.at(0, 0)) continue;
            bool all = true;
            for (int32_t y = 0; y < artwork.height && all; ++y)
                for (int32_t x = 0; x < artwork.width && all; ++x)
                    all = pixel(image, x0 + x, y0 + y) == artwork.at(x, y);
            if (all) return POINT{x0, y0};
        }
    return POINT{-1, -1};
}

TEST(AboutCommand, ShowsDialog777WithPicture1047RecordsTheWebAddressAndEndsOnEscapeAndEnter) {
    const win32_test::BmpFile artwork("plugins/shared/resources/bitmap_1047.bmp");
    ASSERT_EQ(artwork.width, 479);
    const std::string dir = scratch_folder();
    for (const char* key : {"escape", "enter"}) {
        SCOPED_TRACE(key);
        const std::string png = dir + "\\about_" + key + ".png";
        const ProgramRun run =
            run_tessaline("about up -o \"" + png + "\" --input web --input " + std::string(key));
        ASSERT_EQ(run.status, 0u) << run.out;
        EXPECT_NE(run.out.find("about: dialog 777 \"About Tessaline\" shown"), std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("the dialog ended after input 2\n"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(std::string("opened ") + TESSALINE_WEB_ADDRESS + "\n"),
                  std::string::npos)
            << run.out;
        const host_io::Result<host_io::Image> image = host_io::read_png(png);
        ASSERT_TRUE(image.ok()) << image.error;
        const POINT at = find_artwork(image.value, artwork);
        EXPECT_GE(at.x, 0) << "picture 1047 is not in the dialog's image";
        DeleteFileA(png.c_str());
    }
    // Inputs used up with the dialog still open: the host closes it.
    const std::string png = dir + "\\about_web.png";
    const ProgramRun run = run_tessaline("about up -o \"" + png + "\" --input web");
    EXPECT_EQ(run.status, 0u) << run.out;
    EXPECT_NE(run.out.find("the dialog stayed open after every input; the host closed it"),
              std::string::npos)
        << run.out;
    DeleteFileA(png.c_str());
    RemoveDirectoryA(dir.c_str());
}

TEST(PanelCommand, DrawsIntoARealContextAndAnswersHoverAndClick) {
    const win32_test::BmpFile banner("plugins/up/resources/bitmap_779.bmp");
    const win32_test::BmpFile help_lit("plugins/shared/resources/bitmap_782.bmp");
    const win32_test::BmpFile help_plain("plugins/shared/resources/bitmap_783.bmp");
    const std::string dir = scratch_folder();
    const std::string png = dir + "\\panel.png";
    struct Case {
        const char* arguments;
        const win32_test::BmpFile& help;  // the Help button after them
        const char* said;
    } cases[] = {
        {"--hover 20,20", help_lit, "hover: pointer at (20, 20) of the panel\n"},
        {"--hover 61,20 --click 61,20", help_plain, "of the panel: nothing opened\n"},
        {"--hover 20,20 --click 13,70", help_lit, "\\qmtessaline.chm\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ProgramRun run = run_tessaline("panel up -o \"" + png + "\" " + c.arguments);
        ASSERT_EQ(run.status, 0u) << run.out;
        EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("(not found)"), std::string::npos) << run.out;
        const host_io::Result<host_io::Image> image = host_io::read_png(png);
        ASSERT_TRUE(image.ok()) << image.error;
        ASSERT_EQ(image.value.width, 385);
        // The banner around the two buttons (Help at 13,10 and About at 64,10, 46 x 45 each),
        // and the Help button lit or plain.
        int64_t banner_off = 0, help_off = 0;
        for (int32_t y = 0; y < 63; ++y)
            for (int32_t x = 0; x < 360; ++x) {
                const bool button = y >= 10 && y < 55 && ((x >= 13 && x < 59) || (x >= 64 && x < 110));
                if (!button) banner_off += pixel(image.value, x, y) != banner.at(x, y);
            }
        for (int32_t y = 0; y < 45; ++y)
            for (int32_t x = 0; x < 46; ++x)
                help_off += pixel(image.value, 13 + x, 10 + y) != c.help.at(x, y);
        EXPECT_EQ(banner_off, 0);
        EXPECT_EQ(help_off, 0);
        DeleteFileA(png.c_str());
    }
    // The About button's click runs the About box, which the host ends with Escape.
    const ProgramRun about = run_tessaline("panel single -o \"" + png + "\" --click 110,-3");
    EXPECT_EQ(about.status, 0u) << about.out;
    EXPECT_NE(about.out.find("about: dialog 777 \"About Tessaline\" shown (closed with Escape)"),
              std::string::npos)
        << about.out;
    DeleteFileA(png.c_str());
    RemoveDirectoryA(dir.c_str());
}

}  // namespace
