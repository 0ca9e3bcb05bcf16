// The render session as a front end other than the command line uses it: opened once, values
// set by label between frames, many frames rendered. A reused session must render exactly
// what a fresh one renders for the same values, so that nothing of one frame leaks into the
// next.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/io/param_text.h"
#include "host/io/param_types.h"
#include "host/param_store.h"
#include "cli/render_cli.h"
#include "host/render_session.h"
#include "render_fixture.h"

namespace {

class RenderSessionTest : public HostAccountingTest {};

struct Change {
    const char* label;
    const char* value;
};

struct SessionCase {
    const char* module;  // short name
    const char* file;
    std::vector<Change> changes;  // set one after another, a frame rendered after each
};

const SessionCase kCases[] = {
    {"basement", "Tessaline.AEX", {{"Max Triangles", "5"}, {"Refraction", "0.35"}}},
    {"up", "TessalineUp.AEX", {{"Glass", "on"}, {"Refraction", "-12.5"}}},
    {"single", "TessalineSingle.AEX", {{"Glass", "on"}, {"N Triangles", "40"}}},
};

SessionOptions small_layer() {
    SessionOptions o;
    o.width = 320;
    o.height = 180;
    return o;
}

// One frame from a session opened for it alone with the `sets` "Label=value" arguments.
host_io::Image fresh_render(const LoadedModule& module, const std::vector<std::string>& sets,
                            int32_t frame) {
    RenderOptions o;
    o.width = small_layer().width;
    o.height = small_layer().height;
    o.sets = sets;
    host_io::Result<std::unique_ptr<RenderSession>> opened = open_render(module, o);
    EXPECT_TRUE(opened.ok()) << opened.error;
    host_io::Image out;
    if (!opened.ok()) return out;
    EXPECT_TRUE(opened.value->render(frame, out).ok());
    EXPECT_TRUE(opened.value->close().ok());
    return out;
}

TEST_F(RenderSessionTest, AReusedSessionRendersWhatFreshSessionsRender) {
    for (const SessionCase& c : kCases) {
        SCOPED_TRACE(c.module);
        std::unique_ptr<LoadedModule> module = load_test_module(c.file);
        ASSERT_TRUE(module);
        host_io::Result<std::unique_ptr<RenderSession>> opened =
            RenderSession::open(*module, small_layer());
        ASSERT_TRUE(opened.ok()) << opened.error;
        RenderSession& session = *opened.value;

        host_io::Image first;
        ASSERT_TRUE(session.render(0, first).ok());
        EXPECT_EQ(first.width, 320);
        EXPECT_EQ(first.height, 180);
        EXPECT_EQ(first.bytes, fresh_render(*module, {}, 0).bytes);

        std::vector<std::string> sets;
        int32_t frame = 0;
        host_io::Image previous = first;
        for (const Change& change : c.changes) {
            SCOPED_TRACE(std::string(change.label) + "=" + change.value);
            ASSERT_TRUE(session.set(change.label, change.value).ok());
            sets.push_back(std::string(change.label) + "=" + change.value);
            host_io::Image out;
            ASSERT_TRUE(session.render(++frame, out).ok());
            EXPECT_NE(out.bytes, previous.bytes) << "the value did not reach the render";
            EXPECT_EQ(out.bytes, fresh_render(*module, sets, frame).bytes);
            previous = out;
        }
        EXPECT_TRUE(session.close().ok());
        host_io::Image after;
        EXPECT_EQ(session.render(0, after).kind, host_io::ErrorKind::bad_input);
        EXPECT_TRUE(after.bytes.empty());
    }
}

// A filter hands each frame's input over: the module renders over the input it was given for
// that frame, and an input of the wrong depth is refused without changing the last one.
TEST_F(RenderSessionTest, EachFrameRendersOverTheInputGivenForIt) {
    std::unique_ptr<LoadedModule> module = load_test_module("TessalineSingle.AEX");
    ASSERT_TRUE(module);
    host_io::Result<std::unique_ptr<RenderSession>> opened =
        RenderSession::open(*module, small_layer());
    ASSERT_TRUE(opened.ok()) << opened.error;
    RenderSession& session = *opened.value;

    std::vector<host_io::Image> outputs;
    for (uint8_t shade : {40, 200}) {
        host_io::Result<host_io::Image> input = host_io::make_image(320, 180, false);
        ASSERT_TRUE(input.ok());
        for (int32_t y = 0; y < 180; ++y)
            for (int32_t x = 0; x < 320; ++x)
                input.value.row8(y)[x] = PF_Pixel{255, shade, uint8_t(x), uint8_t(y)};
        ASSERT_TRUE(session.set_input(input.value).ok());
        host_io::Image out;
        ASSERT_TRUE(session.render(0, out).ok());
        outputs.push_back(out);
    }
    EXPECT_NE(outputs[0].bytes, outputs[1].bytes);

    host_io::Result<host_io::Image> deep = host_io::make_image(320, 180, true);
    ASSERT_TRUE(deep.ok());
    EXPECT_EQ(session.set_input(deep.value).kind, host_io::ErrorKind::bad_input);
    host_io::Image again;
    ASSERT_TRUE(session.render(0, again).ok());
    EXPECT_EQ(again.bytes, outputs[1].bytes);
    EXPECT_TRUE(session.close().ok());
}

// Bad values are bad input naming the label, and leave the stored value as it was.
TEST_F(RenderSessionTest, RefusedValuesAreBadInputAndChangeNothing) {
    std::unique_ptr<LoadedModule> module = load_test_module("Tessaline.AEX");
    ASSERT_TRUE(module);
    host_io::Result<std::unique_ptr<RenderSession>> opened =
        RenderSession::open(*module, small_layer());
    ASSERT_TRUE(opened.ok()) << opened.error;
    RenderSession& session = *opened.value;
    host_io::Result<PF_ParamIndex> index = session.find("Max Triangles");
    ASSERT_TRUE(index.ok());
    const int32_t before = session.value(index.value).u.sd.value;
    const struct {
        const char* label;
        const char* value;
        const char* message;
    } refused[] = {
        {"Max Triangles", "10001", "outside the valid range 0 to 10000"},
        {"Max Triangles", "many", "is not a whole number"},
        {"Max Triangls", "5", "nearest: \"Max Triangles\""},
    };
    for (const auto& r : refused) {
        const host_io::Status s = session.set(r.label, r.value);
        EXPECT_EQ(s.kind, host_io::ErrorKind::bad_input) << r.value;
        EXPECT_NE(s.error.find(r.message), std::string::npos) << s.error;
        EXPECT_EQ(session.value(index.value).u.sd.value, before);
    }
    EXPECT_TRUE(session.close().ok());
}

// A session that loads its module by name keeps it loaded for its life.
TEST_F(RenderSessionTest, ASessionCanLoadItsOwnModule) {
    if (!std::getenv("TESSALINE_BIN_DIR")) GTEST_SKIP() << "TESSALINE_BIN_DIR is not set";
    host_io::Result<std::unique_ptr<RenderSession>> opened =
        RenderSession::open("single", small_layer());
    ASSERT_TRUE(opened.ok()) << opened.error;
    host_io::Image out;
    EXPECT_TRUE(opened.value->render(0, out).ok());
    EXPECT_EQ(out.width, 320);
    EXPECT_TRUE(opened.value->close().ok());
    opened.value.reset();

    host_io::Result<std::unique_ptr<RenderSession>> missing =
        RenderSession::open("no-such-module", small_layer());
    EXPECT_EQ(missing.kind, host_io::ErrorKind::bad_input);
    EXPECT_EQ(missing.value, nullptr);
}

// Every parameter of the three plug-ins, at its default and (sliders) at both ends of its
// valid range, is written as text and read back through the type table to the same stored
// value: what `params` and an error message show can be typed back in.
TEST_F(RenderSessionTest, EveryValueReadsBackFromItsOwnText) {
    for (const SessionCase& c : kCases) {
        SCOPED_TRACE(c.module);
        std::unique_ptr<LoadedModule> module = load_test_module(c.file);
        ASSERT_TRUE(module);
        host_io::Result<std::unique_ptr<RenderSession>> opened =
            RenderSession::open(*module, small_layer());
        ASSERT_TRUE(opened.ok()) << opened.error;
        EffectInstance& effect = *opened.value->effect();
        int checked = 0;
        for (PF_ParamIndex i = 1; i <= stored_param_count(effect.params); ++i) {
            const PF_ParamDef& stored = stored_param(effect.params, i)->value;
            const host_io::ParamType* type = host_io::find_param_type(stored.param_type);
            ASSERT_NE(type, nullptr) << "index " << i;
            if (!type->parse) continue;
            std::vector<PF_ParamDef> values{stored};
            if (stored.param_type == PF_Param_SLIDER) {
                values.push_back(stored);
                values.back().u.sd.value = stored.u.sd.valid_min;
                values.push_back(stored);
                values.back().u.sd.value = stored.u.sd.valid_max;
            } else if (stored.param_type == PF_Param_FIX_SLIDER) {
                values.push_back(stored);
                values.back().u.fd.value = stored.u.fd.valid_min;
                values.push_back(stored);
                values.back().u.fd.value = stored.u.fd.valid_max;
            }
            for (const PF_ParamDef& value : values) {
                const std::string text = type->format(value);
                PF_ParamDef back = stored;  // ranges and names as registered
                const host_io::Status read = host_io::set_param_from_text(
                    back, text, opened.value->layer_width(), opened.value->layer_height());
                ASSERT_TRUE(read.ok()) << host_io::param_label(stored) << " \"" << text
                                       << "\": " << read.error;
                EXPECT_EQ(type->format(back), text) << host_io::param_label(stored);
                EXPECT_EQ(std::memcmp(&back.u, &value.u, sizeof back.u), 0)
                    << host_io::param_label(stored) << " \"" << text << "\"";
                ++checked;
            }
        }
        EXPECT_GT(checked, 20);
        EXPECT_TRUE(opened.value->close().ok());
    }
}

}  // namespace
