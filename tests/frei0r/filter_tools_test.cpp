// The filters inside the video tools: ffmpeg's frei0r filter and melt load the filters from the
// build tree (FREI0R_PATH) and their frames are compared, decoded, with what `tessaline render`
// and `tessaline sequence` make of the same input frames.
#include <png.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kFrei0rDir = TESSALINE_TEST_FREI0R_DIR;
const std::string kTessaline = std::string(TESSALINE_TEST_BIN_DIR) + "/tessaline";

std::string shell_quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct Pixels {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// Decodes an open PNG file (8-bit RGBA, as the files here are).
bool decode_png(FILE* f, const std::string& path, Pixels& p) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, f);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    p.width = static_cast<int>(png_get_image_width(png, info));
    p.height = static_cast<int>(png_get_image_height(png, info));
    EXPECT_EQ(png_get_bit_depth(png, info), 8) << path;
    EXPECT_EQ(png_get_color_type(png, info), PNG_COLOR_TYPE_RGBA) << path;
    png_bytepp rows = png_get_rows(png, info);
    for (int y = 0; y < p.height; ++y) p.rgba.insert(p.rgba.end(), rows[y], rows[y] + p.width * 4);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// The decoded pixels of a PNG as 8-bit RGBA.
Pixels read_png_rgba(const std::string& path) {
    Pixels p;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        ADD_FAILURE() << "cannot open " << path;
        return p;
    }
    if (!decode_png(f, path, p)) {
        ADD_FAILURE() << "cannot decode " << path;
        p = Pixels{};
    }
    std::fclose(f);
    return p;
}

std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> lines_of(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A scratch folder per test, removed afterwards.
class ToolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/tessaline_frei0r_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string file(const std::string& name) const { return (fs::path(dir_) / name).string(); }

    // Runs a shell command with the filters on FREI0R_PATH; its stderr goes to `err`.
    int run(const std::string& command, const std::string& err, const std::string& env = "") {
        const std::string full = "FREI0R_PATH=" + shell_quoted(kFrei0rDir) + " " + env + " " + command +
                                 " </dev/null >/dev/null 2>" + shell_quoted(err);
        return std::system(full.c_str());
    }
    void must_run(const std::string& command) {
        const std::string err = file("command.err");
        ASSERT_EQ(run(command, err), 0) << command << "\n" << read_text(err);
    }
    static std::string read_text(const std::string& path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // The first `frames` frames of ffmpeg's test source as RGBA PNGs in_1.png, in_2.png, ...
    void make_input_frames(const std::string& size, int frames) {
        must_run("ffmpeg -y -v error -f lavfi -i testsrc=size=" + size + ":rate=30 -frames:v " +
                 std::to_string(frames) + " -vf format=rgba " + shell_quoted(file("in_%d.png")));
    }

    // ffmpeg with the filter graph `graph` after the test source; the frames as raw RGBA.
    int run_ffmpeg(const std::string& size, int frames, const std::string& graph,
                   const std::string& raw, const std::string& err, const std::string& env = "") {
        return run("ffmpeg -y -v error -f lavfi -i testsrc=size=" + size + ":rate=30 -frames:v " +
                       std::to_string(frames) + " -vf " + shell_quoted("format=rgba," + graph) +
                       " -f rawvideo -pix_fmt rgba " + shell_quoted(raw),
                   err, env);
    }

    // `tessaline render` of one input frame with --set for each pair of `settings`.
    Pixels render(const std::string& module, const std::string& input,
                  const std::string& settings, const std::string& out,
                  const std::string& extra = "") {
        std::string command = shell_quoted(kTessaline) + " render " + module + " -i " +
                              shell_quoted(input) + " -o " + shell_quoted(out) + " " + extra;
        std::stringstream pairs(settings);
        for (std::string pair; std::getline(pairs, pair, '&');)
            if (!pair.empty()) command += " --set " + shell_quoted(pair);
        must_run(command);
        return read_png_rgba(out);
    }

    std::string dir_;
};

// Frame k of a raw RGBA stream.
std::vector<uint8_t> raw_frame(const std::vector<uint8_t>& raw, int k, int w, int h) {
    const size_t n = static_cast<size_t>(w) * h * 4;
    if (raw.size() < (k + 1) * n) return {};
    return std::vector<uint8_t>(raw.begin() + k * n, raw.begin() + (k + 1) * n);
}

// ---- ffmpeg: the filter's frames equal tessaline render of the same frames ---------------

struct FilterCase {
    const char* name;
    const char* module;  // basement, up, single
    const char* size;
    int width, height, frames;
    std::string filter_params;  // what ffmpeg is given ("" for none)
    std::string ref_sets;       // the same values for tessaline render, '&'-separated
    std::string ref_extra = {};  // further arguments of tessaline render (--layer, --mask)
};

const std::string kSourceDir = TESSALINE_TEST_SOURCE_DIR;

void PrintTo(const FilterCase& c, std::ostream* out) {
    *out << c.name;
}

class FfmpegFilterTest : public ToolTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(FfmpegFilterTest, FramesEqualTessalineRender) {
    const FilterCase& c = GetParam();
    make_input_frames(c.size, c.frames);
    std::string graph = std::string("frei0r=filter_name=tessaline_") + c.module;
    if (!c.filter_params.empty()) graph += ":filter_params=" + c.filter_params;
    const std::string err = file("ffmpeg.err");
    ASSERT_EQ(run_ffmpeg(c.size, c.frames, graph, file("out.raw"), err), 0) << read_text(err);
    EXPECT_EQ(read_text(err), "") << "nothing on stderr for good values";
    const std::vector<uint8_t> raw = read_bytes(file("out.raw"));
    ASSERT_EQ(raw.size(), static_cast<size_t>(c.width) * c.height * 4 * c.frames);
    for (int k = 0; k < c.frames; ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        const std::string in = file("in_" + std::to_string(k + 1) + ".png");
        const Pixels ref = render(c.module, in, c.ref_sets, file("ref.png"), c.ref_extra);
        ASSERT_EQ(ref.width, c.width);
        ASSERT_EQ(ref.height, c.height);
        const std::vector<uint8_t> frame = raw_frame(raw, k, c.width, c.height);
        EXPECT_TRUE(frame == ref.rgba) << "the filter's frame differs from tessaline render";
        EXPECT_FALSE(frame == read_png_rgba(in).rgba) << "the frame passed through unchanged";
    }
}

const char kGlassFlat[] = "Glass=on&Rendering Mode=Flat";

INSTANTIATE_TEST_SUITE_P(
    Modules, FfmpegFilterTest,
    ::testing::Values(
        FilterCase{"single_360p", "single", "640x360", 640, 360, 2, "", ""},
        FilterCase{"basement_360p", "basement", "640x360", 640, 360, 2, "", ""},
        FilterCase{"up_360p", "up", "640x360", 640, 360, 2, "", ""},
        FilterCase{"single_360p_settings", "single", "640x360", 640, 360, 2, kGlassFlat,
                   kGlassFlat},
        FilterCase{"basement_360p_settings", "basement", "640x360", 640, 360, 2, kGlassFlat,
                   kGlassFlat},
        FilterCase{"up_360p_settings", "up", "640x360", 640, 360, 2, kGlassFlat, kGlassFlat},
        FilterCase{"single_1080p", "single", "1920x1080", 1920, 1080, 1, "", ""},
        FilterCase{"basement_1080p", "basement", "1920x1080", 1920, 1080, 1, "", ""},
        FilterCase{"up_1080p", "up", "1920x1080", 1920, 1080, 1, "", ""},
        FilterCase{"single_1080p_settings", "single", "1920x1080", 1920, 1080, 1, kGlassFlat,
                   kGlassFlat},
        FilterCase{"basement_1080p_settings", "basement", "1920x1080", 1920, 1080, 1,
                   kGlassFlat, kGlassFlat},
        FilterCase{"up_1080p_settings", "up", "1920x1080", 1920, 1080, 1, kGlassFlat,
                   kGlassFlat},
        // Positional values after settings: Single's first parameter, "Rendering Mode", is
        // set after settings and so wins over its pair there.
        FilterCase{"single_own_value_wins", "single", "640x360", 640, 360, 1,
                   "Glass=on&Rendering Mode=Flat|Wire", "Glass=on&Rendering Mode=Wire"},
        // Commas (points, colours) separate filters in a graph: quoted, they reach the filter.
        FilterCase{"single_settings_point_colour_angle", "single", "640x360", 640, 360, 1,
                   "'Position=160,90&Diffuse=255,128,0&Angle=30&N Triangles=40'",
                   "Position=25%,25%&Diffuse=#FF8000&Angle=30&N Triangles=40"},
        // An image for the layer parameter, a mask file for the path parameter.
        FilterCase{"single_texture_reflection", "single", "640x360", 640, 360, 1,
                   "'Glass=on&Refraction=-80&Texture Reflection=" + kSourceDir +
                       "/docs/images/basement.png'",
                   "Glass=on&Refraction=-80",
                   "--layer 'Texture Reflection=" + kSourceDir + "/docs/images/basement.png'"},
        FilterCase{"up_custom_contour_1080p", "up", "1920x1080", 1920, 1080, 1,
                   "'Mask Kind=Custom Path&PATH of Custom Contour=" + kSourceDir +
                       "/tests/reference/wave_mask.json'",
                   "Mask Kind=Custom Path",
                   "--mask 'PATH of Custom Contour=" + kSourceDir +
                       "/tests/reference/wave_mask.json'"}),
    [](const ::testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

// ---- widths at which ffmpeg 5.1 pads rows ------------------------------------------------

TEST_F(ToolTest, PaddedToSixteenPixelsAWidthOfPaddedRowsRendersUnsheared) {
    // At 854 pixels ffmpeg hands the filter padded rows; the README's way round it pads the
    // frame to a multiple of 16 pixels and crops the result back.
    must_run("ffmpeg -y -v error -f lavfi -i testsrc=size=854x480:rate=30 -frames:v 1 -vf "
             "format=rgba,pad=864:ih " + shell_quoted(file("in_padded.png")));
    const std::string err = file("ffmpeg.err");
    ASSERT_EQ(run_ffmpeg("854x480", 1,
                         "pad=ceil(iw/16)*16:ih,frei0r=tessaline_single,crop=854:ih:0:0",
                         file("out.raw"), err),
              0)
        << read_text(err);
    const std::vector<uint8_t> raw = read_bytes(file("out.raw"));
    const Pixels ref = render("single", file("in_padded.png"), "", file("ref.png"));
    ASSERT_EQ(ref.width, 864);
    ASSERT_EQ(raw.size(), 854u * 480 * 4);
    for (int y = 0; y < 480; ++y) {
        const uint8_t* want = ref.rgba.data() + static_cast<size_t>(y) * 864 * 4;
        const uint8_t* got = raw.data() + static_cast<size_t>(y) * 854 * 4;
        ASSERT_TRUE(std::equal(got, got + 854 * 4, want)) << "row " << y;
    }
}

// ---- two filters in one graph --------------------------------------------------------------

TEST_F(ToolTest, TwoFiltersChainedInOneGraph) {
    struct Chain {
        const char* first;
        const char* second;
        const char* second_sets;
    };
    // Two modules, and one module twice (two instances sharing the loaded module).
    for (const Chain& c : {Chain{"single", "up", "Glass=on"}, Chain{"single", "single",
                                                                     "Rendering Mode=Wire"}}) {
        SCOPED_TRACE(std::string(c.first) + " then " + c.second);
        make_input_frames("640x360", 2);
        const std::string graph = std::string("frei0r=filter_name=tessaline_") + c.first +
                                  ",frei0r=filter_name=tessaline_" + c.second +
                                  ":filter_params=" + c.second_sets;
        const std::string err = file("ffmpeg.err");
        ASSERT_EQ(run_ffmpeg("640x360", 2, graph, file("out.raw"), err), 0) << read_text(err);
        EXPECT_EQ(read_text(err), "");
        const std::vector<uint8_t> raw = read_bytes(file("out.raw"));
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE("frame " + std::to_string(k));
            render(c.first, file("in_" + std::to_string(k + 1) + ".png"), "", file("mid.png"));
            const Pixels ref = render(c.second, file("mid.png"), c.second_sets, file("ref.png"));
            EXPECT_TRUE(raw_frame(raw, k, 640, 360) == ref.rgba);
        }
    }
}

// ---- bad input: one line on stderr, frames pass through ----------------------------------

TEST_F(ToolTest, BadValuesGiveOneLineAndFramesPassThrough) {
    struct Bad {
        const char* filter;
        const char* filter_params;
        const char* env;
        const char* named;  // what the line must name
    };
    const char* single = "tessaline_single";
    const Bad cases[] = {
        {single, "Glas=on", "", "\"Glas\""},                            // unknown label
        {single, "Glass=maybe", "", "\"Glass\""},                       // not a checkbox value
        {single, "Rendering Mode=Flat&Length=5000", "", "\"Length\""},  // out of the range
        {single, "Glass=on&Cut Alpha", "", "\"Cut Alpha\""},            // a pair without '='
        {single, "Glass=on|Curly", "", "\"Rendering Mode\""},  // a bad own value (positional)
        {single, "Texture Reflection=/nonexistent/sky.png", "", "\"Texture Reflection\""},
        {"tessaline_up", "PATH of Custom Contour=/nonexistent/mask.json", "",
         "\"PATH of Custom Contour\""},
        // A render that fails: the triangle budget is smaller than the default ornament.
        {single, "", "TESSALINE_MAX_TRIANGLES=50", "PF_Err_OUT_OF_MEMORY"},
    };
    make_input_frames("640x360", 3);
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.filter_params);
        std::string graph = std::string("frei0r=filter_name=") + c.filter;
        if (*c.filter_params) graph += std::string(":filter_params=") + c.filter_params;
        const std::string err = file("ffmpeg.err");
        ASSERT_EQ(run_ffmpeg("640x360", 3, graph, file("out.raw"), err, c.env), 0)
            << read_text(err);
        const std::vector<std::string> lines = lines_of(err);
        ASSERT_EQ(lines.size(), 1u) << read_text(err);
        EXPECT_EQ(lines[0].rfind(std::string(c.filter) + ": ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(c.named), std::string::npos) << lines[0];
        const std::vector<uint8_t> raw = read_bytes(file("out.raw"));
        for (int k = 0; k < 3; ++k) {
            EXPECT_TRUE(raw_frame(raw, k, 640, 360) ==
                        read_png_rgba(file("in_" + std::to_string(k + 1) + ".png")).rgba)
                << "frame " << k << " did not pass through";
        }
    }
}

// ---- melt: keyframes over 24 frames equal tessaline sequence ------------------------------

TEST_F(ToolTest, MeltKeyframesEqualTessalineSequence) {
    struct Keyed {
        const char* module;
        const char* label;
        const char* from;
        const char* to;
        const char* settings;  // melt's settings property ("" for none)
        const char* ref_sets;  // the same values for tessaline sequence, '&'-separated
    };
    // A decimal and a whole-number parameter (fractions between keys round as the host's),
    // and one with settings: MLT reads a string with '=' as keyframes, so the settings are
    // given as the value of frame 0.
    const Keyed cases[] = {
        {"single", "Length", "50", "80", "", ""},
        {"single", "N Triangles", "10", "50", "", ""},
        {"up", "Scale", "100", "60", "0=Glass=on&Rendering Mode=Flat", kGlassFlat}};
    make_input_frames("640x360", 1);
    std::ofstream(file("profile")) << "description=640x360 30p\nframe_rate_num=30\n"
                                      "frame_rate_den=1\nwidth=640\nheight=360\nprogressive=1\n"
                                      "sample_aspect_num=1\nsample_aspect_den=1\n"
                                      "display_aspect_num=16\ndisplay_aspect_den=9\n"
                                      "colorspace=709\n";
    for (const Keyed& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string keys = std::string(c.label) + "=0=" + c.from + ";23=" + c.to;
        std::string filter = "-filter frei0r.tessaline_" + std::string(c.module) + " " +
                             shell_quoted(keys);
        if (*c.settings) filter += " " + shell_quoted(std::string("settings=") + c.settings);
        must_run("melt -silent -profile " + shell_quoted(file("profile")) + " " +
                 shell_quoted("avformat:" + file("in_1.png")) + " out=23 " + filter +
                 " -consumer " + shell_quoted("avformat:" + file("melt_%04d.png")) +
                 " vcodec=png pix_fmt=rgba real_time=0");  // every frame, however slow
        EXPECT_EQ(read_text(file("command.err")).find("tessaline_"), std::string::npos)
            << read_text(file("command.err"));
        std::string sequence = shell_quoted(kTessaline) + " sequence --quiet " + c.module + " -i " +
                               shell_quoted(file("in_1.png")) + " -o " +
                               shell_quoted(file("seq/f_%04d.png")) + " --frames 24 --key " +
                               shell_quoted(std::string(c.label) + "@0=" + c.from) + " --key " +
                               shell_quoted(std::string(c.label) + "@23=" + c.to);
        std::stringstream pairs(c.ref_sets);
        for (std::string pair; std::getline(pairs, pair, '&');)
            sequence += " --set " + shell_quoted(pair);
        must_run(sequence);
        EXPECT_EQ(read_text(file("command.err")), "");
        for (int k = 0; k < 24; ++k) {
            char melt_name[32], seq_name[32];
            std::snprintf(melt_name, sizeof melt_name, "melt_%04d.png", k + 1);  // from 1
            std::snprintf(seq_name, sizeof seq_name, "seq/f_%04d.png", k);
            EXPECT_TRUE(read_png_rgba(file(melt_name)).rgba == read_png_rgba(file(seq_name)).rgba)
                << "frame " << k;
        }
        EXPECT_FALSE(read_png_rgba(file("seq/f_0000.png")).rgba ==
                     read_png_rgba(file("seq/f_0023.png")).rgba)
            << "the key did not move the picture";
        fs::remove_all(file("seq"));
    }
}

}  // namespace
