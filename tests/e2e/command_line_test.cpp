// The `tessaline` program for scripts and render farms, as a separate process: exit statuses,
// frame ranges that split and resume, stops by signal, outputs that are links, FIFOs or
// standard output, image formats by extension, JSON reports, presets, progress.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/progress.h"
#include "host/io/image_file.h"
#include "program_fixture.h"
#include "render_fixture.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir))
        names.push_back(fs::relative(e.path(), dir).string());
    std::sort(names.begin(), names.end());
    return names;
}

bool has_temporary(const std::string& dir) {
    for (const std::string& name : names_in(dir))
        if (name.find(".tmp") != std::string::npos) return true;
    return false;
}

class CommandLineTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(scratch_.path().empty()); }
    std::string folder(const std::string& name) {
        const std::string dir = scratch_.file(name);
        fs::create_directories(dir);
        return dir;
    }
    // One small frame of Single with a look of its own, as the tests compare it.
    std::vector<std::string> render_args(const std::string& out,
                                         std::vector<std::string> more = {}) {
        std::vector<std::string> args = {"render", "single", "-o", out, "--size", "160x90",
                                         "--set", "Glass=on"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    ScratchFolder scratch_;
};

// ---- exit statuses ----------------------------------------------------------------------

TEST_F(CommandLineTest, AWriteTheSystemRefusesExitsThreeAndLeavesNoFile) {
    const std::string dir = folder("full");
    // A 4 KiB file-size limit: a 640x360 frame, the About box and the panel cannot be written
    // (EFBIG).
    ProgramOptions limited;
    limited.file_size_limit = 4096;
    const std::vector<std::vector<std::string>> runs = {
        {"render", "single", "-o", dir + "/x.png", "--size", "640x360"},
        {"render", "single", "-o", dir + "/x.tif", "--size", "640x360"},
        {"render", "single", "-o", dir + "/x.exr", "--size", "640x360"},
        {"sequence", "single", "-o", dir + "/f%d.png", "--frames", "2", "--size", "640x360"},
        {"about", "single", "-o", dir + "/about.png"},
        {"panel", "single", "-o", dir + "/panel.png"},
    };
    for (const std::vector<std::string>& args : runs) {
        SCOPED_TRACE(args[0] + " " + args[3]);
        const Process p = run_program(scratch_, args, limited);
        EXPECT_EQ(p.status, 3) << p.err;
        EXPECT_EQ(line_count(p.err), 1u) << p.err;
        EXPECT_EQ(p.err.rfind("tessaline: cannot write image", 0), 0u) << p.err;
        EXPECT_NE(p.err.find("File too large"), std::string::npos) << p.err;
        EXPECT_TRUE(names_in(dir).empty()) << "a partial or temporary file was left";
    }
}

TEST_F(CommandLineTest, HelpListsTheExitStatusesAndVersionPrintsOneLine) {
    const Process help = run_program(scratch_, {"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* line : {"0    success", "1    the module", "2    bad input",
                             "3    input/output failure", "130", "143"})
        EXPECT_NE(help.out.find(line), std::string::npos) << line << "\n" << help.out;
    const Process version = run_program(scratch_, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(std::regex_match(version.out, std::regex("tessaline [0-9]+\\.[0-9]+\\.[0-9]+\n")))
        << version.out;
}

TEST_F(CommandLineTest, RefusedBeforeAnythingRendersWithStatusTwo) {
    const std::string out = folder("out");
    const std::string capture = scratch_.file("capture");
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const std::vector<Case> cases = {
        {{"render", "single", "-o", out + "/x.gif"}, "unknown image extension \".gif\""},
        {{"render", "single", "-o", out + "/x"}, "no extension"},
        {{"sequence", "single", "-o", out + "/f%d.bmp", "--frames", "2"}, ".bmp"},
        {{"sequence", "single", "-o", out + "/f%d.png", "--frames", "5-2"}, "after the last"},
        {{"sequence", "single", "-o", out + "/f%d.png", "--frames", "1-x"}, "not a frame range"},
        {{"sequence", "single", "-o", out + "/f%d.png", "--frames", "3", "--key",
          "Rotate UV@3=10"},
         "outside the sequence"},
        {{"sequence", "single", "-o", out + "/f%d.png", "--frames", "0-1", "--length", "5",
          "--key", "Rotate UV@5=10"},
         "frames 0 to 4"},
        {{"sequence", "single", "-o", out + "/f%d.png", "--frames", "3", "--key",
          "Rotate UV@1=10", "--key", "Rotate UV@1=20"},
         "already has a key at frame 1"},
        {{"render", "single", "-o", out + "/x.png", "--frame", "4", "--length", "3"},
         "outside the sequence"},
        {{"render", "single", "-o", "-", "--json"}, "cannot be used together"},
    };
    for (Case c : cases) {
        c.args.insert(c.args.end(), {"--size", "160x90", "--capture", capture});
        SCOPED_TRACE(c.args[3]);
        const Process p = run_program(scratch_, c.args);
        EXPECT_EQ(p.status, 2) << p.err;
        EXPECT_EQ(line_count(p.err), 1u) << p.err;
        EXPECT_NE(p.err.find(c.says), std::string::npos) << p.err;
        EXPECT_TRUE(names_in(out).empty());
        EXPECT_FALSE(fs::exists(capture + "/scene.json")) << "it rendered";
    }
}

TEST_F(CommandLineTest, AMessageNamesItsFileOnce) {
    const std::string fake = scratch_.file("fake.AEX");
    std::ofstream(fake) << "not a module\n";
    const Process p = run_program(scratch_, {"info", fake});
    EXPECT_EQ(p.status, 2);
    const size_t first = p.err.find(fake);
    ASSERT_NE(first, std::string::npos) << p.err;
    EXPECT_EQ(p.err.find(fake, first + 1), std::string::npos) << p.err;
}

// ---- frame ranges, resume, signals ------------------------------------------------------

TEST_F(CommandLineTest, SplitRangesAndResumedRunsGiveTheFilesOfOneRun) {
    const std::vector<std::string> look = {"--size",  "160x90",          "--key",
                                           "Rotate UV@0=0", "--key", "Rotate UV@9=90",
                                           "--key", "N Triangles@4=40", "--quiet"};
    auto sequence = [&](const std::string& pattern, std::vector<std::string> more) {
        std::vector<std::string> args = {"sequence", "single", "-o", pattern};
        args.insert(args.end(), look.begin(), look.end());
        args.insert(args.end(), more.begin(), more.end());
        return run_program(scratch_, args);
    };
    const std::string one = folder("one"), split = folder("split");
    ASSERT_EQ(sequence(one + "/f_%04d.png", {"--frames", "10"}).status, 0);
    const Process low = sequence(split + "/f_%04d.png", {"--frames", "0-4", "--length", "10"});
    const Process high = sequence(split + "/f_%04d.png", {"--frames", "5-9"});
    ASSERT_EQ(low.status, 0) << low.err;
    ASSERT_EQ(high.status, 0) << high.err;

    const std::vector<std::string> names = names_in(one);
    ASSERT_EQ(names.size(), 10u);
    EXPECT_EQ(names.front(), "f_0000.png");
    EXPECT_EQ(names.back(), "f_0009.png");
    EXPECT_EQ(names_in(split), names);
    for (const std::string& name : names)
        EXPECT_EQ(read_bytes(split + "/" + name), read_bytes(one + "/" + name)) << name;
    // The frames really differ (the keys move), so equal bytes are not an accident.
    EXPECT_NE(read_bytes(one + "/f_0000.png"), read_bytes(one + "/f_0009.png"));

    // render --frame N is frame N of the sequence.
    const std::string single = scratch_.file("f7.png");
    std::vector<std::string> args = {"render", "single", "-o", single, "--frame", "7",
                                     "--length", "10"};
    args.insert(args.end(), look.begin(), look.end());
    ASSERT_EQ(run_program(scratch_, args).status, 0);
    EXPECT_EQ(read_bytes(single), read_bytes(one + "/f_0007.png"));

    // A resumed run renders only the frames whose files are missing.
    fs::remove(split + "/f_0003.png");
    fs::remove(split + "/f_0008.png");
    std::ofstream(split + "/f_0005.png") << "kept";  // an existing file is not rendered again
    const Process resumed = sequence(split + "/f_%04d.png", {"--frames", "10", "--skip-existing",
                                                            "--json"});
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    const nlohmann::json report = nlohmann::json::parse(resumed.out);
    EXPECT_EQ(report["files"],
              (nlohmann::json{split + "/f_0003.png", split + "/f_0008.png"}));
    EXPECT_EQ(report["skipped"].size(), 8u);
    EXPECT_EQ(read_bytes(split + "/f_0003.png"), read_bytes(one + "/f_0003.png"));
    EXPECT_EQ(read_bytes(split + "/f_0008.png"), read_bytes(one + "/f_0008.png"));
    EXPECT_EQ(read_bytes(split + "/f_0005.png"), "kept");
}

TEST_F(CommandLineTest, ANumberedFolderIsMadeForEveryFrame) {
    const std::string out = folder("shots");
    const Process p = run_program(scratch_, {"sequence", "single", "-o", out + "/%02d/f.png",
                                             "--frames", "3-5", "--size", "160x90"});
    ASSERT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(names_in(out), (std::vector<std::string>{"03", "03/f.png", "04", "04/f.png", "05",
                                                       "05/f.png"}));
}

TEST_F(CommandLineTest, ASignalMidSequenceStopsWithoutATemporaryFile) {
    for (const auto& [signal, status] : {std::pair<int, int>{SIGINT, 130}, {SIGTERM, 143}}) {
        SCOPED_TRACE(signal);
        const std::string out = folder("stop" + std::to_string(signal));
        RunningProgram running(scratch_, {"sequence", "single", "-o", out + "/f_%04d.png",
                                          "--frames", "0-999", "--size", "960x540"});
        // Stop it while a frame is being written, after one frame is complete, when it can be
        // caught there; else as soon as the second frame is done.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        bool caught_writing = false;
        while (running.running() && std::chrono::steady_clock::now() < deadline) {
            const bool one_done = fs::exists(out + "/f_0000.png");
            if (one_done && has_temporary(out)) {
                caught_writing = true;
                break;
            }
            if (fs::exists(out + "/f_0001.png")) break;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ASSERT_TRUE(running.running()) << "the sequence ended before it could be stopped";
        kill(running.pid(), signal);
        const Process p = running.finish();
        EXPECT_EQ(p.status, status) << p.err;
        EXPECT_NE(p.err.find("stopped by SIG"), std::string::npos) << p.err;
        EXPECT_FALSE(has_temporary(out)) << "caught while writing: " << caught_writing;
        const std::vector<std::string> files = names_in(out);
        EXPECT_FALSE(files.empty());
        EXPECT_LT(files.size(), 1000u);
        for (const std::string& name : files) {
            host_io::Result<host_io::Image> image = host_io::read_image(out + "/" + name);
            EXPECT_TRUE(image.ok()) << name << ": " << image.error;
        }
    }
}

// A signal that lands while the module renders asks the render to stop (the host's abort
// callback); the program then ends as a signal ends it anywhere else: its status, its line, no
// file. The set's 2.76 M triangles take about 4 s in the engine on one thread.
TEST_F(CommandLineTest, ASignalMidRenderStopsTheRenderWithTheSignalsStatus) {
    for (const auto& [signal, status] : {std::pair<int, int>{SIGINT, 130}, {SIGTERM, 143}}) {
        SCOPED_TRACE(signal);
        const std::string out = folder("mid" + std::to_string(signal));
        RunningProgram running(scratch_, {"render", "up", "-o", out + "/f.png", "--size",
                                          "1920x1080", "--threads", "1", "--set",
                                          "Max Iterations=5", "--set", "Minimal Interval=1"});
        // In the render: the first progress line comes from the engine, a second into the
        // frame, however loaded the machine is.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (running.running() && running.err_so_far().find("% drawn") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(running.running()) << "the render ended before it could be stopped";
        kill(running.pid(), signal);
        const Process p = running.finish();
        EXPECT_EQ(p.status, status) << p.err;
        EXPECT_NE(p.err.find("stopped by SIG"), std::string::npos) << p.err;
        EXPECT_TRUE(names_in(out).empty());
    }
}

// The memory budget bounds the engine too: its working memory grows with the tiles each
// triangle covers, which the store's count does not see. Under a budget that holds Single's
// two hundred thousand large triangles in the store, Wire (six edge quads a triangle, each in
// the tile lists it crosses: about 115 MiB at 960x540) needs more than the budget less the
// flattened arrays (about 102 MiB) and fails as an exhausted store does, with no file; Phong
// under the same budget (about 11 MiB) renders.
TEST_F(CommandLineTest, TheEnginesMemoryIsBoundedByTheBudget) {
    const std::string out = folder("budget");
    ProgramOptions budget;
    budget.extra_env = {"TESSALINE_MEMORY_BUDGET=130M"};
    struct Case {
        const char* mode;
        int status;
    };
    for (const Case& c : {Case{"Wire", 1}, Case{"Phong", 0}}) {
        SCOPED_TRACE(c.mode);
        const std::string file = out + "/" + c.mode + ".png";
        const Process p = run_program(
            scratch_,
            {"render", "single", "-o", file, "--size", "960x540", "--quiet", "--set",
             std::string("Rendering Mode=") + c.mode, "--set", "Pattern Kind=4", "--set",
             "N Triangles=500", "--set", "N Triangles1=500", "--set", "Width=1000"},
            budget);
        EXPECT_EQ(p.status, c.status) << p.err;
        EXPECT_EQ(fs::exists(file), c.status == 0);
        if (c.status != 0) {
            EXPECT_NE(p.err.find("PF_Err_OUT_OF_MEMORY"), std::string::npos) << p.err;
        }
    }
}

// A triangle costs the budget what its draw mode needs: 256 bytes in the fill modes, 544 in the
// line modes (six line quads a triangle besides its face). A fern of n triangles under a budget
// of exactly n x 256 bytes renders in Phong and Rough: the store takes every triangle and the
// engine, given the budget less the flattened arrays, does not refuse them. A byte less and the
// store refuses the last one. Wire needs n x 544: under n x 256 the store refuses it; at n x 544
// the store and the engine both take it. One engine thread: each thread adds a fixed scratch
// (about 4 MB at quality high) that a budget this small, 35 MB, could not spare for many.
TEST_F(CommandLineTest, ATriangleIsChargedWhatItsDrawModeNeeds) {
    const std::string out = folder("charge");
    const std::vector<std::string> fern = {
        "render", "single", "--size", "960x540", "--quiet", "--threads", "1", "--set",
        "Pattern Kind=4", "--set", "N Triangles=400", "--set", "N Triangles1=400"};
    std::vector<std::string> counting = fern;
    counting.insert(counting.end(), {"-o", out + "/count.png", "--stats"});
    const Process counted = run_program(scratch_, counting);
    ASSERT_EQ(counted.status, 0) << counted.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(counted.err, m, std::regex("stats: triangles ([0-9,]+)")))
        << counted.err;
    const long long n = std::stoll(std::regex_replace(m[1].str(), std::regex(","), ""));
    ASSERT_GT(n, 100000);  // large enough for the engine's fixed needs to be small beside it

    struct Case {
        const char* mode;
        long long budget;
        int status;
    };
    for (const Case& c : {Case{"Phong", n * 256, 0}, Case{"Rough", n * 256, 0},
                          Case{"Phong", n * 256 - 1, 1}, Case{"Wire", n * 256, 1},
                          Case{"Wire", n * 544 - 1, 1}, Case{"Wire", n * 544, 0}}) {
        SCOPED_TRACE(std::string(c.mode) + " under " + std::to_string(c.budget));
        const std::string file = out + "/" + c.mode + std::to_string(c.budget) + ".png";
        ProgramOptions budget;
        budget.extra_env = {"TESSALINE_MEMORY_BUDGET=" + std::to_string(c.budget)};
        std::vector<std::string> args = fern;
        args.insert(args.end(), {"-o", file, "--set", std::string("Rendering Mode=") + c.mode});
        const Process p = run_program(scratch_, args, budget);
        EXPECT_EQ(p.status, c.status) << p.err;
        EXPECT_EQ(fs::exists(file), c.status == 0);
        if (c.status != 0) {
            EXPECT_NE(p.err.find("PF_Err_OUT_OF_MEMORY"), std::string::npos) << p.err;
        }
    }
}

// ---- outputs ----------------------------------------------------------------------------

TEST_F(CommandLineTest, LinksAreWrittenThroughAndFifosDirectly) {
    const std::string dir = folder("outputs");
    const std::string plain = dir + "/plain.png";
    ASSERT_EQ(run_program(scratch_, render_args(plain)).status, 0);
    const std::string expected = read_bytes(plain);

    // A link to an existing file, and a dangling one: both stay links; the targets get the image.
    const std::string target = dir + "/target.png", link = dir + "/link.png";
    std::ofstream(target) << "old";
    fs::create_symlink("target.png", link);
    const std::string made = dir + "/made.png", dangling = dir + "/dangling.png";
    fs::create_symlink("made.png", dangling);
    for (const std::string& l : {link, dangling}) {
        const Process p = run_program(scratch_, render_args(l));
        EXPECT_EQ(p.status, 0) << p.err;
        EXPECT_TRUE(fs::is_symlink(l)) << l;
    }
    EXPECT_EQ(read_bytes(target), expected);
    EXPECT_EQ(read_bytes(made), expected);

    // A FIFO is written into, not replaced.
    const std::string fifo = dir + "/pipe.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = read_bytes(fifo); });
    const Process p = run_program(scratch_, render_args(fifo));
    // Should the program never have opened the FIFO, the reader is let go with an empty read.
    if (const int release = open(fifo.c_str(), O_WRONLY | O_NONBLOCK); release >= 0) close(release);
    reader.join();
    EXPECT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(received, expected);
    struct stat info {};
    ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_FALSE(has_temporary(dir));
}

TEST_F(CommandLineTest, StandardInputAndOutputRoundTrip) {
    const std::string dir = folder("streams");
    const std::string first = dir + "/first.png";
    ASSERT_EQ(run_program(scratch_, render_args(first)).status, 0);
    // -o - writes the same bytes to stdout, and nothing else goes there.
    const Process to_stdout = run_program(scratch_, render_args("-"));
    ASSERT_EQ(to_stdout.status, 0) << to_stdout.err;
    EXPECT_EQ(to_stdout.out, read_bytes(first));
    // -i - takes it back from stdin: the same as reading the file.
    ProgramOptions from_file;
    from_file.stdin_path = first;
    const Process piped = run_program(scratch_, {"render", "single", "-i", "-", "-o", "-"},
                                      from_file);
    ASSERT_EQ(piped.status, 0) << piped.err;
    const Process named = run_program(scratch_, {"render", "single", "-i", first, "-o", "-"});
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(piped.out, named.out);
    EXPECT_NE(piped.out, to_stdout.out);  // the frost went over the first frame again
    // A sequence to stdout is its frames one after the other.
    const std::string frames = folder("frames");
    ASSERT_EQ(run_program(scratch_, {"sequence", "single", "-o", frames + "/f%d.png", "--frames",
                                     "2", "--size", "160x90", "--quiet"})
                  .status,
              0);
    const Process stream = run_program(
        scratch_, {"sequence", "single", "-o", "-", "--frames", "2", "--size", "160x90"});
    ASSERT_EQ(stream.status, 0) << stream.err;
    EXPECT_EQ(stream.out, read_bytes(frames + "/f0.png") + read_bytes(frames + "/f1.png"));
    EXPECT_TRUE(names_in(dir) == std::vector<std::string>{"first.png"});
}

// ---- formats ----------------------------------------------------------------------------

TEST_F(CommandLineTest, EachFormatHasItsMagicBytesAndReadsBack) {
    const std::string dir = folder("formats");
    struct Case {
        const char* name;
        std::string magic;
        bool lossless;
    };
    const Case cases[] = {
        {"x.png", std::string("\x89PNG\r\n\x1a\n", 8), true},
        {"x.tif", std::string("II*\0", 4), true},
        {"x.TIFF", std::string("II*\0", 4), true},
        {"x.jpg", std::string("\xff\xd8\xff", 3), false},
        {"x.exr", std::string("\x76\x2f\x31\x01", 4), true},
    };
    for (bool deep : {false, true}) {
        const std::string reference = dir + (deep ? "/deep_ref.png" : "/ref.png");
        std::vector<std::string> depth = deep ? std::vector<std::string>{"--deep"}
                                              : std::vector<std::string>{};
        ASSERT_EQ(run_program(scratch_, render_args(reference, depth)).status, 0);
        host_io::PngReadOptions as;
        as.depth = deep ? host_io::PngDepth::deep : host_io::PngDepth::eight;
        const host_io::Result<host_io::Image> expected = host_io::read_image(reference, as);
        ASSERT_TRUE(expected.ok()) << expected.error;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (deep ? " deep" : ""));
            const std::string path = dir + "/" + (deep ? "d" : "e") + c.name;
            const Process p = run_program(scratch_, render_args(path, depth));
            ASSERT_EQ(p.status, 0) << p.err;
            EXPECT_EQ(read_bytes(path).substr(0, c.magic.size()), c.magic);
            const host_io::Result<host_io::Image> back = host_io::read_image(path, as);
            ASSERT_TRUE(back.ok()) << back.error;
            ASSERT_EQ(back.value.width, 160);
            ASSERT_EQ(back.value.height, 90);
            // Lossless formats give the pixels back exactly; JPEG close on average (thin lines
            // ring), with full alpha.
            double worst = 0, sum = 0;
            for (int32_t y = 0; y < 90; ++y) {
                for (int32_t x = 0; x < 160; ++x) {
                    int a[4], b[4];
                    if (deep) {
                        const PF_Pixel16 &e = expected.value.row16(y)[x], &g = back.value.row16(y)[x];
                        a[0] = e.red, a[1] = e.green, a[2] = e.blue, a[3] = e.alpha;
                        b[0] = g.red, b[1] = g.green, b[2] = g.blue, b[3] = g.alpha;
                    } else {
                        const PF_Pixel &e = expected.value.row8(y)[x], &g = back.value.row8(y)[x];
                        a[0] = e.red, a[1] = e.green, a[2] = e.blue, a[3] = e.alpha;
                        b[0] = g.red, b[1] = g.green, b[2] = g.blue, b[3] = g.alpha;
                    }
                    for (int k = 0; k < 3; ++k) {
                        const double d = std::abs(a[k] - b[k]) / (deep ? 32768.0 : 255.0);
                        worst = std::max(worst, d);
                        sum += d;
                    }
                    if (c.lossless) {
                        EXPECT_EQ(a[3], b[3]);
                    } else {
                        EXPECT_EQ(b[3], deep ? 32768 : 255);
                    }
                }
            }
            if (c.lossless) EXPECT_EQ(worst, 0.0);
            else EXPECT_LT(sum / (160 * 90 * 3), 0.02);
        }
    }
}

// ---- reports and presets ----------------------------------------------------------------

TEST_F(CommandLineTest, JsonReportsTheFilesStatsAndPhases) {
    const std::string dir = folder("json");
    const Process p = run_program(scratch_, {"sequence", "single", "-o", dir + "/f%d.png",
                                             "--frames", "2-3", "--size", "160x90", "--json"});
    ASSERT_EQ(p.status, 0) << p.err;
    const nlohmann::json j = nlohmann::json::parse(p.out);
    EXPECT_EQ(j["command"], "sequence");
    EXPECT_EQ(j["files"], (nlohmann::json{dir + "/f2.png", dir + "/f3.png"}));
    ASSERT_EQ(j["frames"].size(), 2u);
    EXPECT_EQ(j["frames"][1]["frame"], 3);
    EXPECT_GT(j["frames"][0]["triangles"].get<int>(), 0);  // the program measures the engine
    for (const char* phase : {"setup", "render", "engine", "write", "total"})
        EXPECT_GE(j["phases_ms"][phase].get<double>(), 0.0) << phase;
    EXPECT_GE(j["phases_ms"]["total"].get<double>(), j["phases_ms"]["render"].get<double>());

    const Process quiet = run_program(scratch_, {"render", "single", "-o", dir + "/r.png",
                                                 "--size", "160x90", "--json", "--quiet"});
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_TRUE(quiet.err.empty()) << quiet.err;
    EXPECT_EQ(nlohmann::json::parse(quiet.out)["files"], nlohmann::json{dir + "/r.png"});
}

TEST_F(CommandLineTest, APresetWrittenByParamsRendersTheSameLookAsItsSets) {
    const std::vector<std::string> sets = {"--set", "Glass=on", "--set", "Pattern Kind=Felices 02",
                                           "--set", "Rotate UV=20"};
    std::vector<std::string> args = {"params", "single", "--values", "--json"};
    args.insert(args.end(), sets.begin(), sets.end());
    const Process values = run_program(scratch_, args);
    ASSERT_EQ(values.status, 0) << values.err;
    const nlohmann::ordered_json preset = nlohmann::ordered_json::parse(values.out);
    EXPECT_EQ(preset["Glass"], true);
    EXPECT_EQ(preset["Pattern Kind"], "Felices 02");
    const std::string file = scratch_.file("look.json");
    std::ofstream(file) << values.out;

    const std::string dir = folder("preset");
    std::vector<std::string> with_sets = {"render", "single", "-o", dir + "/sets.png"};
    with_sets.insert(with_sets.end(), sets.begin(), sets.end());
    ASSERT_EQ(run_program(scratch_, with_sets).status, 0);
    ASSERT_EQ(run_program(scratch_, {"render", "single", "-o", dir + "/preset.png", "--preset",
                                     file})
                  .status,
              0);
    EXPECT_EQ(read_bytes(dir + "/preset.png"), read_bytes(dir + "/sets.png"));
    // --set after --preset wins; ui takes the preset too.
    ASSERT_EQ(run_program(scratch_, {"render", "single", "-o", dir + "/over.png", "--preset",
                                     file, "--set", "Glass=off"})
                  .status,
              0);
    EXPECT_NE(read_bytes(dir + "/over.png"), read_bytes(dir + "/sets.png"));
    const Process ui = run_program(scratch_, {"ui", "single", "--preset", file});
    EXPECT_EQ(ui.status, 0) << ui.err;
    std::ofstream(scratch_.file("bad.json")) << "{\"Glass\": \"maybe\"}";
    const Process bad = run_program(scratch_, {"ui", "single", "--preset", scratch_.file("bad.json")});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("Glass"), std::string::npos) << bad.err;
}


// ---- progress ---------------------------------------------------------------------------

namespace progress_tests {

TEST(Progress, LinesComeAtMostOnceASecondAndTheBarShowsFpsAndEta) {
    std::ostringstream lines;
    Progress log(lines, Progress::Mode::lines, 100);
    for (int32_t f = 0; f < 50; ++f)
        log.frame_done(f, f + 1);
    EXPECT_EQ(lines.str(), "") << "a line before a second has passed";
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    log.frame_done(50, 51);
    log.frame_done(51, 52);
    EXPECT_TRUE(std::regex_match(
        lines.str(), std::regex("tessaline: frame 50 \\(51/100\\), [0-9.]+ fps, ETA [0-9]+ s\n")))
        << lines.str();
    log.finish();
    EXPECT_EQ(lines.str().back(), '\n');

    std::ostringstream bar;
    Progress terminal(bar, Progress::Mode::bar, 4);
    terminal.frame_done(10, 1);
    EXPECT_EQ(*terminal.line_open(), 1);
    terminal.frame_done(13, 4);
    terminal.finish();
    EXPECT_EQ(*terminal.line_open(), 0);
    EXPECT_NE(bar.str().find("frame 13  4/4"), std::string::npos) << bar.str();
    EXPECT_NE(bar.str().find("[##############################]"), std::string::npos) << bar.str();
    EXPECT_NE(bar.str().find(" fps  ETA 0:00"), std::string::npos) << bar.str();
    const std::string drawn = bar.str();
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), '\r'), 2);

    std::ostringstream none;
    Progress quiet(none, progress_mode(true, true), 4);
    quiet.frame_done(0, 1);
    quiet.finish();
    EXPECT_EQ(none.str(), "");
    EXPECT_EQ(progress_mode(false, true), Progress::Mode::bar);
    EXPECT_EQ(progress_mode(false, false), Progress::Mode::lines);
}

// Within a long frame: nothing before the frame has rendered for the long-frame time; then, as
// lines, the share drawn at most once a second (the first at once); as the bar, the frame's
// share redrawn when the percent changes, padded over a longer bar left before it. A run that
// does not show its frames (render) still shows a long frame's progress; off shows nothing.
TEST(Progress, ALongFrameShowsTheShareDrawn) {
    std::ostringstream lines;
    Progress log(lines, Progress::Mode::lines, 1, false);
    log.frame_started(7);
    log.frame_progress(1, 10);
    EXPECT_EQ(lines.str(), "") << "shown before the frame rendered long";
    log.set_long_frame(std::chrono::milliseconds(0));
    log.frame_progress(1, 8);
    log.frame_progress(2, 8);  // within the second: not shown
    EXPECT_EQ(lines.str(), "tessaline: frame 7: 12% drawn\n");
    log.frame_done(7, 1);  // frames are not shown by this run
    log.frame_started(8);
    log.frame_progress(8, 8);
    log.frame_progress(-1, 8);  // nonsense is not shown
    log.frame_progress(3, 0);
    EXPECT_EQ(lines.str(), "tessaline: frame 7: 12% drawn\ntessaline: frame 8: 100% drawn\n");

    std::ostringstream bar;
    Progress terminal(bar, Progress::Mode::bar, 24);
    terminal.set_long_frame(std::chrono::milliseconds(0));
    terminal.frame_done(40, 12);
    const size_t frame_bar = bar.str().size();
    terminal.frame_started(41);
    terminal.frame_progress(45, 100);
    terminal.frame_progress(45, 100);  // the same percent: not drawn again
    terminal.frame_progress(1, 2);
    const std::string drawn = bar.str().substr(frame_bar);
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), '\r'), 2) << drawn;
    EXPECT_NE(drawn.find("[#############                 ] frame 41  drawing 45%"),
              std::string::npos) << drawn;
    EXPECT_NE(drawn.find("] frame 41  drawing 50%"), std::string::npos) << drawn;
    // The first drawing line is padded to the frame bar's width.
    EXPECT_EQ(drawn.find('\r', 1), frame_bar) << drawn;
    EXPECT_EQ(*terminal.line_open(), 1);
    terminal.finish();
    EXPECT_EQ(bar.str().back(), '\n');

    std::ostringstream none;
    Progress quiet(none, Progress::Mode::off, 1, false);
    quiet.set_long_frame(std::chrono::milliseconds(0));
    quiet.frame_started(0);
    quiet.frame_progress(5, 10);
    EXPECT_EQ(none.str(), "");
}

// `tessaline render` of a frame that renders for long says how far it has got, in lines on a
// stderr that is no terminal, the share rising.
TEST_F(CommandLineTest, ALongRenderShowsHowFarItHasGot) {
    const std::string out = folder("long");
    // 2.76 M small triangles: about 4 s in the engine on one thread.
    RunningProgram running(scratch_, {"render", "up", "-o", out + "/f.png", "--size",
                                      "1920x1080", "--threads", "1", "--set", "Max Iterations=5",
                                      "--set", "Minimal Interval=1"});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    std::string err;
    while (running.running() && std::chrono::steady_clock::now() < deadline &&
           line_count(err = running.err_so_far()) < 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(running.running()) << "the render ended before two progress lines: " << err;
    kill(running.pid(), SIGINT);
    const Process p = running.finish();
    EXPECT_EQ(p.status, 130) << p.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(err, m, std::regex("^tessaline: frame 0: ([0-9]+)% drawn\n"
                                                     "tessaline: frame 0: ([0-9]+)% drawn\n")))
        << err;
    EXPECT_LE(std::stoi(m[1]), std::stoi(m[2]));
    EXPECT_LT(std::stoi(m[2]), 100);
    EXPECT_TRUE(names_in(out).empty());
}

// On a terminal the program draws the bar on stderr.
TEST_F(CommandLineTest, OnATerminalTheSequenceDrawsTheBar) {
    const std::string out = folder("tty");
    std::vector<std::string> text = {tessaline_program(), "sequence", "single", "-o",
                                     out + "/f%d.png", "--frames", "3", "--size", "160x90"};
    std::vector<char*> argv;
    for (std::string& a : text)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    std::string seen;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;  // EIO once the program has closed the terminal
        seen.append(buffer, static_cast<size_t>(n));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << seen;
    EXPECT_NE(seen.find("\r["), std::string::npos) << seen;
    EXPECT_NE(seen.find("frame 2  3/3"), std::string::npos) << seen;
    EXPECT_NE(seen.find("ETA"), std::string::npos) << seen;
}

}  // namespace progress_tests

}  // namespace
