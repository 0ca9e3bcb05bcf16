// The built `tessaline` program as a separate process: render, sequence and demo write their
// PNGs; every kind of bad input gets exit status 2, one line on stderr and no output file; a
// render error from the module gets status 1 and its code.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/io/png_io.h"
#include "program_fixture.h"
#include "render_fixture.h"

namespace {

namespace fs = std::filesystem;

// The files of a folder, by name.
std::vector<std::string> folder_files(const std::string& dir) {
    // Directory iteration gives no fixed order, so the names are sorted to let callers compare the
    // whole list with ==. Subfolders are listed like files, and a folder that does not exist
    // throws instead of giving an empty list.
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// GoogleTest builds a new fixture for each test, so every test starts with its own scratch folder
// and an empty out_dir_. Inputs and captures sit beside out_dir_, not in it, which lets a test
// treat whatever folder_files(out_dir_) returns as written by the program.
class RenderCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // When mkdtemp fails the path is empty and file("out") would name "/out" at the root. A
        // fatal failure here also keeps the test body from running.
        ASSERT_FALSE(scratch_.path().empty());
        out_dir_ = scratch_.file("out");
        fs::create_directory(out_dir_);
        // A file that is not a PNG, and a small PNG.
        std::ofstream(scratch_.file("not.png")) << "this is text\n";
        // 44 bytes: a 4x4 PNG header, then a text chunk declaring 0x7ffffff0 bytes.
        static const char text_bomb[] =
            "\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x00\x04\x00\x00\x00\x04\x08\x06"
            "\x00\x00\x00\xa9\xf1\x9e\x7e\x7f\xff\xff\xf0tEXtabc";
        // The bytes contain zeros, so the length is passed explicitly; the - 1 drops the literal's
        // terminating NUL. The temporary stream closes at the end of the statement, so the file is
        // complete before a test reads it.
        std::ofstream(scratch_.file("text_bomb.png"), std::ios::binary)
            .write(text_bomb, sizeof text_bomb - 1);
        host_io::Result<host_io::Image> image = host_io::make_image(32, 24, false);
        ASSERT_TRUE(image.ok());
        ASSERT_TRUE(host_io::write_png(scratch_.file("small.png"), image.value).ok());
    }
    ScratchFolder scratch_;
    std::string out_dir_;  // only outputs go here
};

// Runs the program once per table row and makes the same checks on each. The checks are EXPECTs,
// so one failing row does not hide the others; but nothing empties out_dir_ between rows, so a
// file written by one row also fails the folder check of the rows after it.
TEST_F(RenderCommandTest, BadInputGetsOneLineStatusTwoAndNoOutput) {
    const std::string out = "OUT";  // replaced by the output path
    struct Case {
        std::vector<std::string> args;
        const char* says;  // part of the line
    };
    const std::string small = scratch_.file("small.png");
    const std::string not_png = scratch_.file("not.png");
    const std::string missing = scratch_.file("missing.png");
    const std::string text_bomb = scratch_.file("text_bomb.png");  // 44 bytes declaring 2 GiB
    // The two large sizes pass the per-side range of 1 to 30000 and must fail on the pixel total:
    // 5793 x 5793 is 33558849, just above 33554432, while 5792 x 5792 would fit. The capture path
    // lies below not.png, a regular file, so that folder cannot be made. The /nonexistent-folder
    // path does not start with OUT and reaches the program unchanged.
    const std::vector<Case> cases = {
        {{"render", "single", "-o", out, "--set", "Shininnes=3"},
         "unknown parameter \"Shininnes\"; nearest: \"Shininess\""},
        {{"render", "single", "-o", out, "--set", "Transparancy=300"}, "0 to 100"},
        {{"render", "single", "-o", out, "--set", "Pattern Kind=5"}, "Pattern Kind"},
        {{"render", "single", "-o", out, "--set", "Glass=maybe"}, "on or off"},
        {{"render", "single", "-o", out, "--set", "Position=1,2,3"}, "Position"},
        {{"render", "single", "-o", out, "--set", "Glass"}, "Label=value"},
        {{"render", "single", "-o", out, "--set", "Texture Reflection=x"}, "--layer"},
        {{"render", "single", "-o", out, "-i", missing}, "missing.png"},
        {{"render", "single", "-o", out, "-i", not_png}, "not a PNG"},
        {{"render", "single", "-o", out, "-i", small, "--size", "64x64"},
         "cannot be used together"},
        {{"render", "single", "-o", out, "--size", "64by64"}, "WIDTHxHEIGHT"},
        {{"render", "single", "-o", out, "--size", "0x64"}, "1 to 30000"},
        {{"render", "single", "-o", out, "--size", "30000x30000"}, "at most 33554432 pixels"},
        {{"render", "single", "-o", out, "--size", "5793x5793"}, "at most 33554432 pixels"},
        {{"render", "single", "-o", out, "-i", text_bomb}, "truncated"},
        {{"render", "single", "-o", out, "--layer", "Texture Reflection=" + text_bomb},
         "truncated"},
        {{"render", "single", "-o", out, "--layer", "Diffuse=" + small}, "not a layer parameter"},
        {{"render", "single", "-o", out, "--layer", "Texture Reflection=" + not_png}, "not a PNG"},
        {{"render", "single", "-o", out, "--mask", "Position=" + missing}, "Position"},
        {{"render", "single", "-o", out, "--quality", "medium"}, "--quality"},
        {{"render", "single", "-o", out, "--downsample", "0"}, "--downsample"},
        {{"render", "single", "-o", out, "--threads", "-2"}, "--threads"},
        {{"render", "single", "-o", out, "--capture", not_png + "/sub"}, "--capture"},
        {{"render", "nosuch", "-o", out}, "nosuch"},
        {{"render", "single", "-o", "/nonexistent-folder/x.png"}, "does not exist"},
        {{"sequence", "single", "-o", out, "--frames", "2"}, "no frame number"},
        {{"sequence", "single", "-o", out + "%s", "--frames", "2"}, "%0Nd"},
        {{"sequence", "single", "-o", out + "%d%d", "--frames", "2"}, "more than one"},
        {{"sequence", "single", "-o", out + "%d", "--frames", "0"}, "--frames"},
        {{"sequence", "single", "-o", out + "%d", "--frames", "2", "--key", "Rotate UV@x=5"},
         "frame \"x\""},
        {{"sequence", "single", "-o", out + "%d", "--frames", "2", "--key", "Rotate WV@1=99999"},
         "Rotate WV"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        std::string shown;
        for (std::string& a : args) {
            // rfind with position 0 matches only at the start of the argument. What follows the
            // placeholder is kept in front of the extension, so "OUT%d" becomes out_dir_ +
            // "/frame%d.png" and plain "OUT" becomes out_dir_ + "/frame.png".
            if (a.rfind(out, 0) == 0) a = out_dir_ + "/frame" + a.substr(out.size()) + ".png";
            shown += " " + a;
        }
        // Puts the full command line into any failure message below, since the checks are shared
        // by all rows.
        SCOPED_TRACE("tessaline" + shown);
        const Process p = run_program(scratch_, args);
        EXPECT_EQ(p.status, 2);
        EXPECT_EQ(line_count(p.err), 1u) << p.err;
        // The message has to begin with the program's name, not merely contain it.
        EXPECT_EQ(p.err.rfind("tessaline: ", 0), 0u) << p.err;
        EXPECT_NE(p.err.find(c.says), std::string::npos) << p.err;
        EXPECT_TRUE(p.out.empty()) << p.out;
        EXPECT_TRUE(folder_files(out_dir_).empty()) << "an output was written";
    }
}

// The arguments are valid here, so the failure comes out of the render itself: status 1 keeps it
// apart from the status 2 of bad input. The triangle budget of 20 is given to this one run.
TEST_F(RenderCommandTest, ExhaustedRenderExitsWithTheModuleError) {
    const std::string out = out_dir_ + "/x.png";
    const Process p = run_program(scratch_, {"render", "single", "-o", out, "--size", "320x180"},
                                  ProgramOptions{{"TESSALINE_MAX_TRIANGLES=20"}, "", -1});
    EXPECT_EQ(p.status, 1);
    EXPECT_EQ(line_count(p.err), 1u) << p.err;
    EXPECT_NE(p.err.find("PF_Err_OUT_OF_MEMORY"), std::string::npos) << p.err;
    EXPECT_TRUE(folder_files(out_dir_).empty());
}

TEST_F(RenderCommandTest, RenderWritesThePngAndReportsStats) {
    for (bool deep : {false, true}) {
        SCOPED_TRACE(deep ? "deep" : "8-bit");
        const std::string out = out_dir_ + "/x.png";
        // Each depth gets its own capture folder, so the deep pass cannot pass by reading what the
        // 8-bit pass left behind.
        const std::string capture = scratch_.file(deep ? "cap-deep" : "cap");
        std::vector<std::string> args = {"render", "single",    "-o",      out,
                                         "--size", "480x270",   "--stats", "--capture",
                                         capture,  "--threads", "2"};
        if (deep) args.push_back("--deep");
        const Process p = run_program(scratch_, args);
        ASSERT_EQ(p.status, 0) << p.err;
        EXPECT_EQ(folder_files(out_dir_), std::vector<std::string>{"x.png"});  // no temporary

        host_io::Result<host_io::Image> image = host_io::read_png(out);
        ASSERT_TRUE(image.ok()) << image.error;
        EXPECT_EQ(image.value.width, 480);
        EXPECT_EQ(image.value.height, 270);
        EXPECT_EQ(image.value.deep, deep);  // a 16-bit file when deep

        RenderedFrame f;
        read_capture(capture, f);
        // read_capture leaves the scene null when scene.json is missing or empty. Stopping here
        // avoids reading a triangle count from a null value, which would throw.
        ASSERT_TRUE(f.scene.is_object());
        // The expected count comes from the engine's capture, so the statistics are checked
        // against what was really drawn. The closing comma ends the number: a count of 20 does not
        // match a line that says 200.
        const std::string triangles =
            "stats: triangles " + std::to_string(f.scene["triangle_count"].get<int>()) + ",";
        EXPECT_NE(p.err.find(triangles), std::string::npos) << p.err;
        EXPECT_NE(p.err.find("stats: engine "), std::string::npos) << p.err;
        EXPECT_NE(p.err.find("stats: mesh build and scene preparation "), std::string::npos);
        // Removing the file makes the deep pass write its own x.png; a leftover could otherwise
        // satisfy the folder check.
        fs::remove(out);
    }
}

// Each --compression choice writes the same pixels; the smaller choices smaller files; any
// other choice is bad input and writes nothing.
TEST_F(RenderCommandTest, CompressionChoicesKeepThePixels) {
    std::vector<uintmax_t> sizes;
    host_io::Image first;
    for (const char* choice : {"fast", "small", "smallest"}) {
        const std::string out = out_dir_ + "/" + choice + ".png";
        const Process p = run_program(scratch_, {"render", "basement", "-o", out, "--size",
                                                 "480x270", "--compression", choice});
        // A fatal check, because the size comparisons after the loop index sizes[0] to sizes[2]
        // and need all three passes to have finished.
        ASSERT_EQ(p.status, 0) << choice << ": " << p.err;
        host_io::Result<host_io::Image> image = host_io::read_png(out);
        ASSERT_TRUE(image.ok()) << image.error;
        // sizes is still empty on the first pass alone, so the "fast" image becomes the reference
        // for the other two.
        if (sizes.empty()) first = image.value;
        EXPECT_TRUE(image.value.bytes == first.bytes) << choice;
        sizes.push_back(fs::file_size(out));
    }
    // The indexes follow the order of the loop: fast, small, smallest. The comparisons are strict,
    // so two choices that give equal sizes fail.
    EXPECT_LT(sizes[1], sizes[0]);
    EXPECT_LT(sizes[2], sizes[1]);
    const Process bad = run_program(
        scratch_, {"render", "basement", "-o", out_dir_ + "/bad.png", "--compression", "fastest"});
    EXPECT_EQ(bad.status, 2);
    // Looks for this one name, because the folder still holds the three good files.
    EXPECT_FALSE(fs::exists(out_dir_ + "/bad.png"));
}

// Frames written while the next ones render land as one after another would: a sequence of
// several frames gives the pixels of each frame rendered alone.
TEST_F(RenderCommandTest, SequenceFramesEqualFramesRenderedAlone) {
    // The keys run from 0 at frame 0 to 100 at frame 5, so the angle changes from frame to frame
    // and a swapped or stale frame shows up as different pixels.
    const Process p = run_program(
        scratch_, {"sequence", "up", "-o", out_dir_ + "/f_%d.png", "--frames", "6", "--size",
                   "320x180", "--key", "Rotate UV@0=0", "--key", "Rotate UV@5=100"});
    ASSERT_EQ(p.status, 0) << p.err;
    // Takes both keyed ends and a frame between them. With even steps of 20 degrees, frame 3
    // stands at 60.
    for (int frame : {0, 3, 5}) {
        const std::string alone = out_dir_ + "/alone_" + std::to_string(frame) + ".png";
        const Process one =
            run_program(scratch_, {"render", "up", "-o", alone, "--size", "320x180", "--frame",
                                   std::to_string(frame), "--length", "6", "--key", "Rotate UV@0=0",
                                   "--key", "Rotate UV@5=100"});
        ASSERT_EQ(one.status, 0) << one.err;
        host_io::Result<host_io::Image> a = host_io::read_png(alone);
        host_io::Result<host_io::Image> b =
            host_io::read_png(out_dir_ + "/f_" + std::to_string(frame) + ".png");
        ASSERT_TRUE(a.ok() && b.ok());
        EXPECT_TRUE(a.value.bytes == b.value.bytes) << "frame " << frame;
    }
}

TEST_F(RenderCommandTest, SequenceMakesItsFramesFolder) {
    // Neither shots nor take1 exists yet, so the program has to make both levels.
    const std::string folder = out_dir_ + "/shots/take1";
    const Process p = run_program(scratch_, {"sequence", "single", "-o", folder + "/f_%d.png",
                                             "--frames", "2", "--size", "160x90"});
    ASSERT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(folder_files(folder), (std::vector<std::string>{"f_0.png", "f_1.png"}));
    // Bad options make no folder.
    const std::string other = out_dir_ + "/never";
    const Process bad = run_program(scratch_, {"sequence", "single", "-o", other + "/f_%d.png",
                                               "--frames", "2", "--set", "Shininess=abc"});
    EXPECT_EQ(bad.status, 2);
    // The refused value must be noticed before the folder is made, not just before the first frame
    // is written.
    EXPECT_FALSE(fs::exists(other));
}

TEST_F(RenderCommandTest, SequenceRendersInterpolatedFrames) {
    const std::string capture = scratch_.file("cap");
    const Process p =
        // A repeatable option takes one value per occurrence, so MODULE may follow one.
        run_program(scratch_, {"sequence", "--key", "Rotate UV@0=0", "single", "-o",
                               out_dir_ + "/f_%03d.png", "--frames", "3", "--size", "320x180",
                               "--key", "Rotate UV@2=60", "--capture", capture});
    ASSERT_EQ(p.status, 0) << p.err;
    // Without a terminal, progress is whole lines (at most one a second), never a bar.
    EXPECT_EQ(p.err.find('\r'), std::string::npos) << p.err;
    for (size_t at = 0; at < p.err.size(); at = p.err.find('\n', at) + 1)
        EXPECT_EQ(p.err.compare(at, 17, "tessaline: frame "), 0) << p.err;
    EXPECT_EQ(folder_files(out_dir_),
              (std::vector<std::string>{"f_000.png", "f_001.png", "f_002.png"}));
    // Frame 1 is halfway: "Rotate UV" 30 degrees.
    RenderedFrame f;
    // A sequence puts the capture of each frame in a numbered subfolder, unlike a single render,
    // which writes straight into the capture folder.
    read_capture(capture + "/frame_0001", f);
    ASSERT_TRUE(f.scene.is_object());
    const nlohmann::json& pos = f.scene["lights"][0]["position"];
    // The light is expected on a circle of radius 2000 * cos(45°), about 1414.2, in the plane of
    // the first two coordinates. At 30 degrees that gives about 1224.7 and 707.1. The tolerance of
    // 0.05 absorbs the shortened pi and rounding in the render.
    const double r = 2000 * std::cos(45 * 3.141592 / 180);
    EXPECT_NEAR(pos[0].get<double>(), r * std::cos(30 * 3.141592 / 180), 0.05);
    EXPECT_NEAR(pos[1].get<double>(), r * std::sin(30 * 3.141592 / 180), 0.05);
}

TEST_F(RenderCommandTest, DemoRendersTheThreeDefaults) {
    // The folder is not made here; the program has to create it.
    const std::string dir = out_dir_ + "/demo";
    const Process p = run_program(scratch_, {"demo", "-o", dir});
    ASSERT_EQ(p.status, 0) << p.err;
    // folder_files sorts by name, so the expected list is alphabetical. Comparing the whole list
    // also rejects extra files.
    EXPECT_EQ(folder_files(dir),
              (std::vector<std::string>{"basement.png", "single.png", "up.png"}));
    EXPECT_EQ(line_count(p.out), 3u) << p.out;
    for (const char* name : {"basement.png", "up.png", "single.png"}) {
        host_io::Result<host_io::Image> image = host_io::read_png(dir + "/" + name);
        ASSERT_TRUE(image.ok()) << image.error;
        // No size is passed, so this pins the demo's own frame size.
        EXPECT_EQ(image.value.width, 1920);
        EXPECT_EQ(image.value.height, 1080);
    }
}

}  // namespace
