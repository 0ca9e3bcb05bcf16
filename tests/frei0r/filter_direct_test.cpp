// The filters called as a frei0r host calls them, without a video tool: the parameter list,
// which of two settings of a label wins, values read back, several instances in one process,
// and nothing left of the modules' page memory after the instances are gone.
extern "C" {
#include <frei0r.h>
}
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/page_memory.h"

namespace {

// Opens built frei0r filters with dlopen and calls them through pointers found by name, so the
// tests drive the same entry points a video host would. Each test checks ok(), constructs
// instances of kW x kH pixels, sets parameters by name through index_of, and compares the whole
// buffers that rendered() returns. Instances must be destructed while their Filter still exists,
// because its destructor deinitialises and closes the library. The instance tests also take
// page_live_blocks() before the first construct and expect the same count after the last destruct.
const std::string kFrei0rDir = TESSALINE_TEST_FREI0R_DIR;

// One filter file, opened as ffmpeg opens it.
class Filter {
  public:
    // If the library can't be opened, the constructor returns early with the function pointers
    // still null and ok() false. Tests therefore check ok() before they call anything.
    explicit Filter(const std::string& name) {
        // RTLD_NOW resolves the library's symbols here, so a missing dependency shows as a null
        // handle and not as a crash in a later call. RTLD_LOCAL keeps the symbols out of the
        // global scope, which matters because each filter exports the same f0r_ names.
        handle_ = dlopen((kFrei0rDir + "/" + name + ".so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) return;
        init = sym<int (*)()>("f0r_init");
        deinit = sym<void (*)()>("f0r_deinit");
        plugin_info = sym<void (*)(f0r_plugin_info_t*)>("f0r_get_plugin_info");
        param_info = sym<void (*)(f0r_param_info_t*, int)>("f0r_get_param_info");
        construct = sym<f0r_instance_t (*)(unsigned, unsigned)>("f0r_construct");
        destruct = sym<void (*)(f0r_instance_t)>("f0r_destruct");
        set = sym<void (*)(f0r_instance_t, f0r_param_t, int)>("f0r_set_param_value");
        get = sym<void (*)(f0r_instance_t, f0r_param_t, int)>("f0r_get_param_value");
        update = sym<void (*)(f0r_instance_t, double, const uint32_t*, uint32_t*)>("f0r_update");
        init();
    }
    // The order matters: deinit is code inside the library and can't be called once dlclose may
    // have unmapped it.
    ~Filter() {
        if (!handle_) return;
        deinit();
        dlclose(handle_);
    }
    bool ok() const { return handle_ && init && update; }

    // The frei0r index of a parameter name, or -1.
    int index_of(const std::string& name) {
        // The count comes from the filter itself, so the search covers just the indices that
        // f0r_get_param_info describes.
        f0r_plugin_info_t info{};
        plugin_info(&info);
        for (int i = 0; i < info.num_params; ++i) {
            f0r_param_info_t p{};
            param_info(&p, i);
            if (name == p.name) return i;
        }
        return -1;
    }
    void set_string(f0r_instance_t in, const std::string& name, const std::string& text) {
        // A frei0r string value is passed as the address of a char pointer, hence &value. When
        // text is made from a literal it ends with the calling statement, so a value read back
        // later must come from the filter's own copy.
        char* value = const_cast<char*>(text.c_str());
        set(in, &value, index_of(name));
    }
    // frei0r passes booleans as doubles too, so this also sets checkboxes: 0.0 turns "Glass" off.
    void set_double(f0r_instance_t in, const std::string& name, double value) {
        set(in, &value, index_of(name));
    }

    int (*init)() = nullptr;
    void (*deinit)() = nullptr;
    void (*plugin_info)(f0r_plugin_info_t*) = nullptr;
    void (*param_info)(f0r_param_info_t*, int) = nullptr;
    f0r_instance_t (*construct)(unsigned, unsigned) = nullptr;
    void (*destruct)(f0r_instance_t) = nullptr;
    void (*set)(f0r_instance_t, f0r_param_t, int) = nullptr;
    void (*get)(f0r_instance_t, f0r_param_t, int) = nullptr;
    void (*update)(f0r_instance_t, double, const uint32_t*, uint32_t*) = nullptr;

  private:
    template <typename F>
    F sym(const char* name) {
        // F appears only in the return type and can't be deduced, so each lookup spells out the
        // signature it expects. A name the library lacks gives null.
        return reinterpret_cast<F>(dlsym(handle_, name));
    }
    void* handle_ = nullptr;
};

// Both sizes are multiples of 8, as frei0r requires of a frame: 20 x 8 and 12 x 8.
constexpr unsigned kW = 160, kH = 96;

// An opaque picture with edges for the frost to grow along.
std::vector<uint32_t> test_frame() {
    std::vector<uint32_t> frame(kW * kH);
    for (unsigned y = 0; y < kH; ++y) {
        for (unsigned x = 0; x < kW; ++x) {
            // Writing single bytes gives R, G, B, A in memory order on any machine, which is what
            // the RGBA8888 colour model means. A shifted 32-bit value would depend on byte order.
            uint8_t* p = reinterpret_cast<uint8_t*>(&frame[y * kW + x]);
            // The ramp stops just short of white: at x = 159 it is 159 * 255 / 160 = 253.
            p[0] = static_cast<uint8_t>(x * 255 / kW);
            p[1] = static_cast<uint8_t>(y * 255 / kH);
            // Squares of 20 pixels alternate: (0,0) gives 0 and so 40, (20,0) gives 1 and so 200,
            // (20,20) gives 2 and so 40 again.
            p[2] = (x / 20 + y / 20) % 2 ? 200 : 40;
            p[3] = 255;
        }
    }
    return frame;
}

std::vector<uint32_t> rendered(Filter& f, f0r_instance_t in, double time = 0) {
    const std::vector<uint32_t> input = test_frame();
    // The output starts as a marker value, so a pixel that update leaves unwritten doesn't look
    // like a copy of the input.
    std::vector<uint32_t> out(input.size(), 0xDEADBEEF);
    f.update(in, time, input.data(), out.data());
    return out;
}

TEST(FilterDirect, ParametersAreSettingsThenEveryValuedModuleParameter) {
    Filter f("tessaline_single");
    ASSERT_TRUE(f.ok()) << dlerror();
    f0r_plugin_info_t info{};
    f.plugin_info(&info);
    EXPECT_EQ(info.plugin_type, F0R_PLUGIN_TYPE_FILTER);
    EXPECT_EQ(info.color_model, F0R_COLOR_MODEL_RGBA8888);
    EXPECT_EQ(info.frei0r_version, FREI0R_MAJOR_VERSION);
    // Single registers 37 parameters; the information area and the two groups' start and end
    // marks take no value.
    ASSERT_EQ(info.num_params, 1 + 37 - 5);
    f0r_param_info_t first{};
    f.param_info(&first, 0);
    EXPECT_STREQ(first.name, "settings");
    EXPECT_EQ(first.type, F0R_PARAM_STRING);
    // Choices and images are both plain strings to the host, since frei0r has no type for either.
    const std::map<std::string, int> types = {
        {"Rendering Mode", F0R_PARAM_STRING}, {"N Triangles", F0R_PARAM_DOUBLE},
        {"Proportion", F0R_PARAM_DOUBLE},     {"Angle", F0R_PARAM_DOUBLE},
        {"Position", F0R_PARAM_POSITION},     {"Diffuse", F0R_PARAM_COLOR},
        {"Glass", F0R_PARAM_BOOL},            {"Texture Reflection", F0R_PARAM_STRING},
        {"Cut Alpha", F0R_PARAM_BOOL}};
    for (const auto& [name, type] : types) {
        const int i = f.index_of(name);
        // Index 0 is the settings string and -1 means not found, so a module parameter must be
        // above 0.
        ASSERT_GT(i, 0) << name;
        f0r_param_info_t p{};
        f.param_info(&p, i);
        EXPECT_EQ(p.type, type) << name;
        EXPECT_NE(std::string(p.explanation).find("default"), std::string::npos) << name;
    }
    f0r_param_info_t n{};
    f.param_info(&n, f.index_of("N Triangles"));
    EXPECT_STREQ(n.explanation,
                 "whole number, 5 to 500 (slider 10 to 50); default 25; fractions round to the "
                 "nearest");
}

TEST(FilterDirect, TheLaterOfSettingsAndOwnValueWinsAndValuesReadBack) {
    Filter f("tessaline_single");
    ASSERT_TRUE(f.ok()) << dlerror();
    // Counted after the filter is loaded and initialised, so only what the instances take and give
    // back is compared.
    const int64_t blocks_before = page_live_blocks();
    {
        f0r_instance_t plain = f.construct(kW, kH);
        f0r_instance_t glass = f.construct(kW, kH);
        f0r_instance_t own_last = f.construct(kW, kH);
        f0r_instance_t settings_last = f.construct(kW, kH);
        ASSERT_TRUE(plain && glass && own_last && settings_last);
        f.set_string(glass, "settings", "Glass=on");
        f.set_string(own_last, "settings", "Glass=on");
        // own_last and settings_last get the same two values in opposite order, so only the order
        // can make their pictures differ.
        f.set_double(own_last, "Glass", 0.0);
        f.set_double(settings_last, "Glass", 0.0);
        f.set_string(settings_last, "settings", "Glass=on");

        const std::vector<uint32_t> off = rendered(f, plain);
        const std::vector<uint32_t> on = rendered(f, glass);
        EXPECT_NE(off, on) << "Glass changes the picture";
        EXPECT_NE(off, test_frame()) << "the frost is drawn";
        EXPECT_EQ(rendered(f, own_last), off) << "the own value, set later, wins";
        EXPECT_EQ(rendered(f, settings_last), on) << "settings, set later, win";

        // Setting the same settings again (MLT does before every frame) changes nothing; a
        // changed settings string counts anew.
        f.set_string(own_last, "settings", "Glass=on");
        EXPECT_EQ(rendered(f, own_last), off);
        // The changed string sets Glass=on after the own value 0.0, so glass returns. The
        // comparison with `on` also relies on Cut Alpha=off leaving that picture as it is.
        f.set_string(own_last, "settings", "Glass=on&Cut Alpha=off");
        EXPECT_EQ(rendered(f, own_last), on);

        // Values read back as set, even those beyond 0..1.
        double value = 0;
        // plain has already drawn its reference picture, so changing its length here doesn't
        // disturb the comparisons above.
        f.set_double(plain, "Length", 250.5);
        f.get(plain, &value, f.index_of("Length"));
        EXPECT_EQ(value, 250.5);
        char* text = nullptr;
        f.get(settings_last, &text, 0);
        EXPECT_STREQ(text, "Glass=on");
        // Nothing has set this parameter on plain, so the text read is the default.
        f.get(plain, &text, f.index_of("Rendering Mode"));
        EXPECT_STREQ(text, "Phong");
        f0r_param_position_t position{};
        f.get(plain, &position, f.index_of("Position"));
        EXPECT_EQ(position.x, 0.5);
        EXPECT_EQ(position.y, 0.5);

        for (f0r_instance_t in : {plain, glass, own_last, settings_last}) f.destruct(in);
    }
    EXPECT_EQ(page_live_blocks(), blocks_before) << "page memory left after the instances";
}

TEST(FilterDirect, InstancesOfTwoModulesInOneProcessRenderAlike) {
    Filter single("tessaline_single");
    Filter up("tessaline_up");
    ASSERT_TRUE(single.ok() && up.ok()) << dlerror();
    const int64_t blocks_before = page_live_blocks();
    // The second single instance is made after the up instance, so the two modules' instances are
    // interleaved from the start.
    f0r_instance_t s1 = single.construct(kW, kH);
    f0r_instance_t u1 = up.construct(kW, kH);
    f0r_instance_t s2 = single.construct(kW, kH);
    ASSERT_TRUE(s1 && u1 && s2);
    const std::vector<uint32_t> first = rendered(single, s1);
    const std::vector<uint32_t> of_up = rendered(up, u1);
    EXPECT_NE(of_up, first);
    // Interleaved frames and another instance: the same picture; the host's time does not
    // matter (ffmpeg's "no timestamp" is a huge negative number).
    EXPECT_EQ(rendered(single, s2, -3.69e20), first);
    EXPECT_EQ(rendered(up, u1, 1.5), of_up);
    EXPECT_EQ(rendered(single, s1, 41.0), first);
    single.destruct(s1);
    EXPECT_EQ(rendered(single, s2), first) << "an instance outlives its sibling";
    single.destruct(s2);
    up.destruct(u1);
    // Both filters are still open here, so the memory must have been given back by destruct and
    // not by deinit or dlclose.
    EXPECT_EQ(page_live_blocks(), blocks_before);
}

}  // namespace
