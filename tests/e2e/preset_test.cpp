// Presets: the values of a session written as a {"Label": value} object and read back into a
// fresh session give the same values and the same frame; refused presets say why.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "host/preset.h"
#include "host/render_session.h"
#include "render_fixture.h"

namespace {

// Drives presets through two paths. One session takes values as text, is exported to JSON and
// written to a scratch file, and a second session loads that file; both the JSON and the rendered
// bytes are then compared. The other path feeds one malformed or unacceptable preset at a time to
// a new session and checks the error kind and message.
class PresetTest : public HostAccountingTest {};

// A failed open records a non-fatal failure and returns null, so each caller asserts the pointer
// before using it.
std::unique_ptr<RenderSession> open_single(const LoadedModule& module) {
    SessionOptions o;
    o.width = 320;
    o.height = 180;
    auto opened = RenderSession::open(module, o);
    EXPECT_TRUE(opened.ok()) << opened.error;
    return opened.ok() ? std::move(opened.value) : nullptr;
}

void write_text(const std::string& path, const std::string& text) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before anything reads it.
    std::ofstream(path, std::ios::binary) << text;
}

TEST_F(PresetTest, WrittenValuesReadBackAsTheSameLook) {
    std::unique_ptr<LoadedModule> module = load_test_module("TessalineSingle.AEX");
    ASSERT_TRUE(module);
    ScratchFolder scratch;
    auto a = open_single(*module);
    ASSERT_TRUE(a);
    // Values go in as text but come out typed: "on" is expected as true and "40" as the number 40,
    // while the color stays a string.
    for (const auto& [label, text] :
         {std::pair<const char*, const char*>{"Pattern Kind", "Felices 02"}, {"Glass", "on"},
          {"Width", "0.5"}, {"Diffuse", "#102030"}, {"Position", "100,40"},
          {"Rotate UV", "33.5"}, {"N Triangles", "40"}}) {
        ASSERT_TRUE(a->set(label, text).ok()) << label;
    }
    const nlohmann::ordered_json preset = preset_values(*a->effect());
    EXPECT_EQ(preset["Pattern Kind"], "Felices 02");
    EXPECT_EQ(preset["Glass"], true);
    EXPECT_EQ(preset["Width"], 0.5);
    EXPECT_EQ(preset["Diffuse"], "#102030");
    EXPECT_EQ(preset["N Triangles"], 40);
    EXPECT_EQ(preset["Rotate UV"], 33.5);
    // Uses contains() because operator[] on a const JSON object requires the key to exist.
    EXPECT_FALSE(preset.contains("Texture Reflection"));  // no value of its own
    const std::string file = scratch.file("look.json");
    write_text(file, preset.dump(2));

    auto b = open_single(*module);
    ASSERT_TRUE(b);
    const host_io::Status applied = apply_preset_file(*b, file);
    ASSERT_TRUE(applied.ok()) << applied.error;
    // ordered_json keeps its keys in sequence, so this compares label order as well as values.
    EXPECT_EQ(preset_values(*b->effect()), preset);
    host_io::Image frame_a, frame_b;
    ASSERT_TRUE(a->render(0, frame_a).ok());
    ASSERT_TRUE(b->render(0, frame_b).ok());
    EXPECT_EQ(frame_a.bytes, frame_b.bytes);
    EXPECT_TRUE(a->close().ok());
    EXPECT_TRUE(b->close().ok());
}

TEST_F(PresetTest, RefusedPresetsSayWhyAndNameTheLabel) {
    std::unique_ptr<LoadedModule> module = load_test_module("TessalineSingle.AEX");
    ASSERT_TRUE(module);
    ScratchFolder scratch;
    struct Case {
        const char* text;
        // A fragment the error must contain, not the whole message.
        const char* says;
    } cases[] = {
        {R"({"Glass": true, "Glass": false})", "\"Glass\" is given twice"},
        {R"({"Glas": true})", "Glas"},
        {R"({"Width": [1, 2]})", "\"Width\" must be a string, a number or true/false"},
        {R"({"Width": null})", "\"Width\" must be"},
        {R"({"Width": 5000})", "Width"},
        {R"(["Width", 1])", "a JSON object"},
        {R"({"Width": 0.3)", "not valid JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new session per case keeps anything an earlier preset set from affecting the next;
        // bad.json itself is truncated and rewritten each time.
        auto session = open_single(*module);
        ASSERT_TRUE(session);
        const std::string file = scratch.file("bad.json");
        write_text(file, c.text);
        const host_io::Status s = apply_preset_file(*session, file);
        EXPECT_EQ(s.kind, host_io::ErrorKind::bad_input);
        EXPECT_NE(s.error.find(c.says), std::string::npos) << s.error;
        EXPECT_TRUE(session->close().ok());
    }
}

}  // namespace
