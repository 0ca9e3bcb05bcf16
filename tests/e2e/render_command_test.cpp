// The built `tessaline` program as a separate process: render, sequence and demo write their
// PNGs; every kind of bad input gets exit status 2, one line on stderr and no output file; a
// render error from the module gets status 1 and its code.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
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
#include "render_fixture.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Process {
    int status = -1;  // exit status; -1 when it did not exit normally
    std::string out, err;
};

std::string tessaline_program() {
    return std::string(TESSALINE_TEST_BIN_DIR) + "/tessaline";
}

// Runs the program with `args` (no shell), stdout and stderr into files of `scratch`, and the
// environment of this process plus `extra_env` ("NAME=value").
Process run_program(const ScratchFolder& scratch, const std::vector<std::string>& args,
                    const std::vector<std::string>& extra_env = {}) {
    static int runs = 0;
    const std::string tag = std::to_string(++runs);
    const std::string out_path = scratch.file("stdout" + tag);
    const std::string err_path = scratch.file("stderr" + tag);

    std::vector<std::string> argv_text = {tessaline_program()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e)
        env_text.emplace_back(*e);
    env_text.insert(env_text.end(), extra_env.begin(), extra_env.end());
    std::vector<char*> envp;
    for (std::string& e : env_text)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Process p;
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0) << std::strerror(spawned);
    if (spawned != 0) return p;
    int wait_status = 0;
    waitpid(pid, &wait_status, 0);
    if (WIFEXITED(wait_status)) p.status = WEXITSTATUS(wait_status);
    p.out = read_bytes(out_path);
    p.err = read_bytes(err_path);
    return p;
}

size_t line_count(const std::string& text) {
    return size_t(std::count(text.begin(), text.end(), '\n'));
}

// The files of a folder, by name.
std::vector<std::string> folder_files(const std::string& dir) {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class RenderCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(scratch_.path().empty());
        out_dir_ = scratch_.file("out");
        fs::create_directory(out_dir_);
        // A file that is not a PNG, and a small PNG.
        std::ofstream(scratch_.file("not.png")) << "this is text\n";
        // 44 bytes: a 4x4 PNG header, then a text chunk declaring 0x7ffffff0 bytes.
        static const char text_bomb[] =
            "\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x00\x04\x00\x00\x00\x04\x08\x06"
            "\x00\x00\x00\xa9\xf1\x9e\x7e\x7f\xff\xff\xf0tEXtabc";
        std::ofstream(scratch_.file("text_bomb.png"), std::ios::binary)
            .write(text_bomb, sizeof text_bomb - 1);
        host_io::Result<host_io::Image> image = host_io::make_image(32, 24, false);
        ASSERT_TRUE(image.ok());
        ASSERT_TRUE(host_io::write_png(scratch_.file("small.png"), image.value).ok());
    }
    ScratchFolder scratch_;
    std::string out_dir_;  // only outputs go here
};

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
            if (a.rfind(out, 0) == 0) a = out_dir_ + "/frame" + a.substr(out.size());
            shown += " " + a;
        }
        SCOPED_TRACE("tessaline" + shown);
        const Process p = run_program(scratch_, args);
        EXPECT_EQ(p.status, 2);
        EXPECT_EQ(line_count(p.err), 1u) << p.err;
        EXPECT_EQ(p.err.rfind("tessaline: ", 0), 0u) << p.err;
        EXPECT_NE(p.err.find(c.says), std::string::npos) << p.err;
        EXPECT_TRUE(p.out.empty()) << p.out;
        EXPECT_TRUE(folder_files(out_dir_).empty()) << "an output was written";
    }
}

TEST_F(RenderCommandTest, ExhaustedRenderExitsWithTheModuleError) {
    const std::string out = out_dir_ + "/x.png";
    const Process p = run_program(scratch_, {"render", "single", "-o", out, "--size", "320x180"},
                                  {"TESSALINE_MAX_TRIANGLES=20"});
    EXPECT_EQ(p.status, 1);
    EXPECT_EQ(line_count(p.err), 1u) << p.err;
    EXPECT_NE(p.err.find("PF_Err_OUT_OF_MEMORY"), std::string::npos) << p.err;
    EXPECT_TRUE(folder_files(out_dir_).empty());
}

TEST_F(RenderCommandTest, RenderWritesThePngAndReportsStats) {
    for (bool deep : {false, true}) {
        SCOPED_TRACE(deep ? "deep" : "8-bit");
        const std::string out = out_dir_ + "/x.png";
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
        ASSERT_TRUE(f.scene.is_object());
        const std::string triangles =
            "stats: triangles " + std::to_string(f.scene["triangle_count"].get<int>()) + ",";
        EXPECT_NE(p.err.find(triangles), std::string::npos) << p.err;
        EXPECT_NE(p.err.find("stats: engine "), std::string::npos) << p.err;
        EXPECT_NE(p.err.find("stats: mesh build and scene preparation "), std::string::npos);
        fs::remove(out);
    }
}

TEST_F(RenderCommandTest, SequenceMakesItsFramesFolder) {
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
    EXPECT_TRUE(p.err.empty()) << "no progress bar without a terminal: " << p.err;
    EXPECT_EQ(folder_files(out_dir_),
              (std::vector<std::string>{"f_000.png", "f_001.png", "f_002.png"}));
    // Frame 1 is halfway: "Rotate UV" 30 degrees.
    RenderedFrame f;
    read_capture(capture + "/frame_0001", f);
    ASSERT_TRUE(f.scene.is_object());
    const nlohmann::json& pos = f.scene["lights"][0]["position"];
    const double r = 2000 * std::cos(45 * 3.141592 / 180);
    EXPECT_NEAR(pos[0].get<double>(), r * std::cos(30 * 3.141592 / 180), 0.05);
    EXPECT_NEAR(pos[1].get<double>(), r * std::sin(30 * 3.141592 / 180), 0.05);
}

TEST_F(RenderCommandTest, DemoRendersTheThreeDefaults) {
    const std::string dir = out_dir_ + "/demo";
    const Process p = run_program(scratch_, {"demo", "-o", dir});
    ASSERT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(folder_files(dir),
              (std::vector<std::string>{"basement.png", "single.png", "up.png"}));
    EXPECT_EQ(line_count(p.out), 3u) << p.out;
    for (const char* name : {"basement.png", "up.png", "single.png"}) {
        host_io::Result<host_io::Image> image = host_io::read_png(dir + "/" + name);
        ASSERT_TRUE(image.ok()) << image.error;
        EXPECT_EQ(image.value.width, 1920);
        EXPECT_EQ(image.value.height, 1080);
    }
}

}  // namespace
