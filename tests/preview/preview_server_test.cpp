// The preview server in this process over the real modules, asked over HTTP on 127.0.0.1 as
// the page asks: controls, values refused with their reason, greying as the update-UI command
// gives it, frames equal to a session's own render of the downloaded preset, stale renders
// dropped, the panel's Help and About, and random malformed requests that never bring it down.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>

#include "host/host_counters.h"
#include "host/io/png_io.h"
#include "host/main_window.h"
#include "host/module_names.h"
#include "host/param_store.h"
#include "host/param_utils_suite.h"
#include "host/preset.h"
#include "host/render_session.h"
#include "platform/graphics.h"
#include "platform/page_memory.h"
#include "preview/form_query.h"
#include "preview/preview_model.h"
#include "preview/preview_server.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Drives a preview server through HTTP and checks its answers against the same work done directly
// on the host: greying against run_command, frames against RenderSession, the About box against
// PF_Cmd_ABOUT. The fixture owns a chain of scratch folder, model, server, server thread and
// client; open builds it in that order and stop takes it down from the client back to the model.
// Requests change the one model, so later steps of a test see the values that earlier ones set.
// After each test the process-wide counters must be at zero, which covers the effects and sessions
// a test made itself, as these are locals and gone before TearDown.
struct Scratch {
    std::string path;
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "preview-test-XXXXXX").string();
        // mkdtemp writes the folder's name over the X characters, so it needs a string it may
        // change. On failure path stays empty and the destructor has nothing to remove.
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~Scratch() {
        // With an error code remove_all reports a failure instead of throwing; an exception that
        // left a destructor would end the program.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

host_io::Image decode(const std::string& png) {
    auto image = host_io::decode_png(reinterpret_cast<const uint8_t*>(png.data()), png.size(),
                                     "frame", {});
    // An ASSERT returns without a value and so does not compile in a function with a result;
    // EXPECT records the failure and goes on.
    EXPECT_TRUE(image.ok()) << image.error;
    return image.value;
}

// The pixels of two 8-bit images, row by row (padding not compared).
bool same_pixels(const host_io::Image& a, const host_io::Image& b) {
    if (a.width != b.width || a.height != b.height || a.deep != b.deep) return false;
    // The length compared comes from the width, while each image steps by its own rowbytes, since
    // two images of the same size may be padded differently.
    const size_t row = static_cast<size_t>(a.width) * host_io::pixel_bytes(a.deep);
    for (int32_t y = 0; y < a.height; ++y)
        if (std::memcmp(a.bytes.data() + static_cast<size_t>(y) * a.rowbytes,
                        b.bytes.data() + static_cast<size_t>(y) * b.rowbytes, row) != 0)
            return false;
    return true;
}

class PreviewServerTest : public ::testing::Test {
  protected:
    // Needs a fixture with nothing open, fresh or after stop: assigning to thread_ while it still
    // runs a server would end the program. An ASSERT that fails in here leaves this function but
    // not the test that called it.
    void open(const std::string& module) {
        preview::PreviewOptions o;
        o.module = module;
        o.width = 320;
        o.height = 180;
        o.scratch_dir = scratch_.path;
        auto opened = preview::PreviewModel::open(o);
        ASSERT_TRUE(opened.ok()) << opened.error;
        model_ = std::move(opened.value);
        server_ = std::make_unique<preview::PreviewServer>(*model_);
        // Port 0 lets the system choose a free one, so test programs can run side by side; the
        // client can be made only once the number is known.
        auto port = server_->bind(0);
        ASSERT_TRUE(port.ok()) << port.error;
        port_ = port.value;
        // run serves until stop ends it, so it gets a thread of its own.
        thread_ = std::thread([this] { server_->run(); });
        client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
        // The server answers once it listens.
        for (int i = 0; i < 200 && !client_->Get("/api/state"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The order matters: server_->stop() makes run return, without which join would wait forever,
    // and the server and model are destroyed once the thread no longer uses them. Each step copes
    // with a part that is not there, so this may be called before open and once more from
    // TearDown.
    void stop() {
        client_.reset();
        if (server_) server_->stop();
        if (thread_.joinable()) thread_.join();
        server_.reset();
        model_.reset();
    }
    // Once the model is gone, the host holds nothing it handed out and saw no misuse.
    void TearDown() override {
        stop();
        const HostCounters now = host_counters();
        EXPECT_EQ(now.live_handles, 0) << describe_host_counters(now);
        EXPECT_EQ(now.acquired_suites, 0) << describe_host_counters(now);
        EXPECT_EQ(now.checked_out_params, 0) << describe_host_counters(now);
        EXPECT_EQ(now.handle_misuses, 0) << describe_host_counters(now);
        EXPECT_EQ(now.suite_misuses, 0) << describe_host_counters(now);
        EXPECT_EQ(now.checkout_misuses, 0) << describe_host_counters(now);
        EXPECT_EQ(host_param_ui_misuses(), 0);
        EXPECT_EQ(page_live_blocks(), 0);
        EXPECT_EQ(platform_live_bitmaps(), 0);
        EXPECT_EQ(platform_live_contexts(), 0);
    }
    httplib::Result post(const std::string& path, const std::vector<preview::FormField>& f) {
        return client_->Post(path.c_str(), preview::form_encode(f),
                             "application/x-www-form-urlencoded");
    }
    Json state() {
        auto r = client_->Get("/api/state");
        EXPECT_TRUE(r && r->status == 200);
        // Without an answer the failure is already recorded, and an empty value stands in, because
        // r->body would not exist.
        return r ? Json::parse(r->body) : Json{};
    }
    std::map<std::string, bool> enabled() {
        std::map<std::string, bool> m;
        // Held in a local because items() refers into it; looping over state()["enabled"] directly
        // could leave the loop with a value already destroyed. The map sorts by label, so the
        // order of the answer does not affect comparisons.
        const Json s = state();
        for (auto& [k, v] : s["enabled"].items()) m[k] = v.get<bool>();
        return m;
    }

    Scratch scratch_;
    std::unique_ptr<preview::PreviewModel> model_;
    std::unique_ptr<preview::PreviewServer> server_;
    std::thread thread_;
    std::unique_ptr<httplib::Client> client_;
    int port_ = 0;
};

TEST_F(PreviewServerTest, ServesThePageTheHelpPagesAndTheControlsAsRegistered) {
    open("single");
    for (const char* path : {"/", "/preview.js", "/preview.css", "/help/index.html",
                             "/help/single.html", "/help/style.css"}) {
        auto r = client_->Get(path);
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(r->status, 200) << path;
        // Rules out an empty or nearly empty answer that still carries status 200.
        EXPECT_GT(r->body.size(), 100u) << path;
    }
    // A path that climbs out of the help folder is answered with 404, just as a name that does not
    // exist.
    for (const char* path : {"/help/../CMakeLists.txt", "/help/none.html", "/api/nothing"}) {
        auto r = client_->Get(path);
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(r->status, 404) << path;
    }
    auto r = client_->Get("/api/controls");
    ASSERT_TRUE(r && r->status == 200);
    const Json c = Json::parse(r->body);
    EXPECT_EQ(c["module"], "Tessaline Single");
    // Asserted, since the fixed positions 2 and 8 are read below and a const Json does not check
    // an index past its end.
    ASSERT_EQ(c["params"].size(), 37u) << "every parameter after the input layer";
    const Json& kind = c["params"][2];
    EXPECT_EQ(kind["label"], "Pattern Kind");
    EXPECT_EQ(kind["type"], "popup");
    // These texts are also values that /api/set takes, so their spelling is pinned exactly,
    // Filices 01 and Felices 02 included.
    EXPECT_EQ(kind["choices"], Json({"Zavitok 01", "Zavitok 02", "Filices 01", "Felices 02"}));
    const Json& width = c["params"][8];
    EXPECT_EQ(width["label"], "Width");
    // valid is what a request may set and slider what the control spans: 500 can be set although
    // the slider ends at 100. The precision of 3 is why a Width of 20 reads back as 20.000 in
    // another test.
    EXPECT_EQ(width["valid"], Json({0.0, 1000.0}));
    EXPECT_EQ(width["slider"], Json({1.0, 100.0}));
    EXPECT_EQ(width["precision"], 3);
    int groups = 0;
    // Each comparison adds 0 or 1, so the sum is the number of group starts.
    for (const Json& p : c["params"]) groups += p["type"] == "group_start";
    EXPECT_EQ(groups, 2) << "Material and Light";
}

// The page's greying is the update-UI command's answer on an effect given the same values.
// A port in use is refused, not shared with the server that holds it.
TEST_F(PreviewServerTest, APortInUseIsRefused) {
    open("single");
    // Made over the same model but never run: binding alone must already fail on a port that is
    // taken.
    preview::PreviewServer second(*model_);
    host_io::Result<int> bound = second.bind(port_);
    ASSERT_FALSE(bound.ok());
    EXPECT_NE(bound.error.find("cannot be bound"), std::string::npos) << bound.error;
    // Above 65535, the highest TCP port. It must be refused and not cut to 16 bits, which would
    // give 4464.
    EXPECT_FALSE(second.bind(70000).ok());
    // The same object binds here after two refusals, so a failed bind must leave it usable.
    host_io::Result<int> any = second.bind(0);
    ASSERT_TRUE(any.ok()) << any.error;
    EXPECT_NE(any.value, port_);
}

TEST_F(PreviewServerTest, GreysAsTheUpdateUiCommandDoes) {
    struct Case {
        const char* module;
        const char* label;
        std::vector<const char*> values;
    };
    const Case cases[] = {
        {"single", "Pattern Kind", {"Zavitok 01", "Zavitok 02", "Filices 01", "Felices 02"}},
        {"up", "Tessaline Kind", {"1", "2", "3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        // Gives each module a model and server of its own; on the first pass there is nothing to
        // stop.
        stop();
        open(c.module);
        auto path = resolve_module(c.module);
        ASSERT_TRUE(path.ok());
        auto module = load_module(path.value);
        ASSERT_TRUE(module.ok());
        // Gathers the distinct greyings of a module. With just one in the set, a server that gave
        // the same answer for any kind would pass the comparisons too.
        std::set<std::map<std::string, bool>> seen;
        for (const char* v : c.values) {
            SCOPED_TRACE(v);
            auto r = post("/api/set", {{c.label, v}});
            ASSERT_TRUE(r);
            ASSERT_EQ(r->status, 200) << r->body;
            // A new effect for each value, so the expected greying depends on this value alone.
            // The model behind the server lives through the whole loop, so a control left grey
            // from the kind before would show as a difference.
            std::unique_ptr<EffectInstance> effect = create_effect(*module.value, 320, 180);
            ASSERT_EQ(start_effect(*effect), PF_Err_NONE);
            ASSERT_TRUE(set_param_by_label(*effect, "--set", c.label, v).ok());
            ASSERT_EQ(run_command(*effect, PF_Cmd_UPDATE_PARAMS_UI), PF_Err_NONE);
            std::map<std::string, bool> expected;
            // Begins at 1 to pass over the input layer, which has no control on the page.
            for (PF_ParamIndex i = 1; i <= stored_param_count(effect->params); ++i) {
                const std::string label = stored_param(effect->params, i)->registered.name;
                // The server's answer is keyed by label, so a parameter with an empty name has no
                // entry to compare.
                if (!label.empty()) expected[label] = param_enabled(*effect, i);
            }
            ASSERT_EQ(finish_effect(*effect), PF_Err_NONE);
            EXPECT_EQ(enabled(), expected);
            seen.insert(expected);
        }
        EXPECT_GT(seen.size(), 1u) << "the kind greys different controls";
    }
}

TEST_F(PreviewServerTest, RefusesBadValuesWithTheirReasonAndSetsAllOrNothing) {
    open("single");
    const Json before = state()["values"];
    struct Case {
        std::vector<preview::FormField> fields;
        std::string label;
        const char* reason;
    };
    // In the case with two fields, Width 20 would be accepted alone; the unchanged state shows
    // that it is not kept when N Triangles fails. The label in the answer names the field at fault
    // and is empty for Widht, which belongs to no parameter.
    const Case cases[] = {
        {{{"Width", "5000"}}, "Width", "outside the valid range 0 to 1000"},
        {{{"Pattern Kind", "Zavitok 9"}}, "Pattern Kind", "Zavitok 01"},
        {{{"Glass", "maybe"}}, "Glass", "on"},
        {{{"Width", "20"}, {"N Triangles", "99999"}}, "N Triangles", "5 to 500"},
        {{{"Widht", "20"}}, "", "Width"},  // an unknown label, with the nearest ones
        {{{"Texture Reflection", "x.png"}}, "Texture Reflection", "layer parameter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(preview::form_encode(c.fields));
        auto r = post("/api/set", c.fields);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 400);
        const Json body = Json::parse(r->body);
        EXPECT_EQ(body.value("label", ""), c.label);
        EXPECT_NE(body["error"].get<std::string>().find(c.reason), std::string::npos)
            << body["error"];
        EXPECT_EQ(state()["values"], before) << "nothing of a refused request is set";
    }
    auto r = post("/api/set", {{"Width", "20"}, {"Position", "10,20"}});
    ASSERT_TRUE(r && r->status == 200);
    // Values read back as the control writes them, not as they were sent: 20 comes back with three
    // decimals.
    EXPECT_EQ(state()["values"]["Width"], "20.000");
    EXPECT_EQ(state()["values"]["Position"], "10,20");
}

// The full-resolution frame is what a session renders with the downloaded preset applied, and
// the draft is the same look at a quarter of the size.
TEST_F(PreviewServerTest, FrameEqualsTheDownloadedPresetRenderedBySession) {
    open("single");
    ASSERT_EQ(post("/api/set", {{"Pattern Kind", "Felices 02"}, {"Width", "30"},
                                {"Diffuse", "#80A0FF"}, {"Glass", "on"}, {"Angle", "33"}})
                  ->status,
              200);
    // The number n orders the requests. The draft below is sent with a higher one, so it is not
    // dropped as older than this render.
    auto full = post("/api/render", {{"n", "1"}, {"draft", "0"}});
    ASSERT_TRUE(full && full->status == 200) << (full ? full->body : "no answer");
    EXPECT_EQ(full->get_header_value("X-Frame-Size"), "320x180");
    EXPECT_EQ(full->get_header_value("X-Downsample"), "1");
    EXPECT_FALSE(full->get_header_value("X-Render-Ms").empty());
    auto draft = post("/api/render", {{"n", "2"}, {"draft", "1"}});
    ASSERT_TRUE(draft && draft->status == 200);
    // A draft divides each side by 4: 320 / 4 = 80 and 180 / 4 = 45.
    EXPECT_EQ(draft->get_header_value("X-Frame-Size"), "80x45");

    auto preset = client_->Get("/api/preset.json");
    ASSERT_TRUE(preset && preset->status == 200);
    // The stream that writes this file is a temporary, closed at the end of its statement, so the
    // preset is complete on disk when apply_preset_file opens it.
    const std::string file = scratch_.path + "/downloaded.json";
    { std::ofstream(file) << preset->body; }
    SessionOptions o;
    // Must match the size given in open, or same_pixels fails on the dimensions before it looks at
    // a pixel.
    o.width = 320;
    o.height = 180;
    auto session = RenderSession::open("single", o);
    ASSERT_TRUE(session.ok()) << session.error;
    ASSERT_TRUE(apply_preset_file(*session.value, file).ok());
    host_io::Image expected;
    ASSERT_TRUE(session.value->render(0, expected).ok());
    EXPECT_TRUE(same_pixels(decode(full->body), expected));

    // The defaults render something else, so the comparison can tell.
    auto plain = RenderSession::open("single", o);
    host_io::Image defaults;
    ASSERT_TRUE(plain.value->render(0, defaults).ok());
    EXPECT_FALSE(same_pixels(defaults, expected));

    // Names the five parameters that were set and leaves out the rest, in an order of its own:
    // Angle comes before Diffuse although it was sent last. The text with a space is quoted for
    // the shell; Diffuse=#80A0FF needs no quotes, as # starts a comment just at the beginning of a
    // word.
    auto line = client_->Get("/api/command");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->body,
              "tessaline render single -o frame.png --size 320x180 --set 'Pattern Kind=Felices 02' "
              "--set Width=30.000 --set Angle=33 --set Diffuse=#80A0FF --set Glass=on\n");
}

TEST_F(PreviewServerTest, DropsARenderOnceANewerOneWasAskedFor) {
    open("single");
    auto newer = post("/api/render", {{"n", "10"}, {"draft", "1"}});
    ASSERT_TRUE(newer && newer->status == 200);
    // 9 is below the newest number seen, 10, so this is dropped with 409. The rule is smaller
    // than, not equal to: 10 sent again still renders.
    auto older = post("/api/render", {{"n", "9"}, {"draft", "1"}});
    ASSERT_TRUE(older);
    EXPECT_EQ(older->status, 409);
    auto same = post("/api/render", {{"n", "10"}, {"draft", "1"}});
    ASSERT_TRUE(same);
    EXPECT_EQ(same->status, 200) << "the newest request itself renders";
    // Many at once from many threads: the newest always renders, the others get 200 or 409.
    std::vector<std::thread> threads;
    // Sized before the threads start, with one element for each, so no two threads write to the
    // same place and the vector does not move. A missing answer is stored as -1, which fails the
    // check after the joins.
    std::vector<int> status(8, 0);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            // A client of its own for each thread, so that the requests can be under way at the
            // same time.
            httplib::Client c("127.0.0.1", port_);
            auto r = c.Post("/api/render", "n=" + std::to_string(20 + i) + "&draft=1",
                            "application/x-www-form-urlencoded");
            status[i] = r ? r->status : -1;
        });
    for (std::thread& t : threads) t.join();
    for (int s : status) EXPECT_TRUE(s == 200 || s == 409) << s;
    // 27 is the highest number the threads sent, 20 + 7, so it equals the newest whatever order
    // they arrived in and has to render.
    auto last = post("/api/render", {{"n", "27"}, {"draft", "1"}});
    ASSERT_TRUE(last);
    EXPECT_EQ(last->status, 200);
}

// A newer request stops the render in flight through the module's abort callback: a newer
// render (which then renders), or a stop request alone. The stopped request is answered 409 as
// a dropped one is, the model counts it stopped (not dropped before it started), everything it
// took is given back (the teardown checks), and the next full render is the frame an
// unstopped one gives.
TEST_F(PreviewServerTest, ANewerRequestStopsTheRenderInFlight) {
    open("single");
    client_->set_read_timeout(std::chrono::seconds(300));  // whole renders (sanitizers: slow)
    // A frame that renders for a second or more here (two hundred thousand large triangles).
    auto set = post("/api/set", {{"Pattern Kind", "4"},
                                 {"N Triangles", "500"},
                                 {"N Triangles1", "500"},
                                 {"Proportion Turn", "-1000"},
                                 {"Width", "1000"}});
    ASSERT_TRUE(set && set->status == 200) << (set ? set->body : "no answer");
    struct Case {
        const char* path;
        bool draft_renders;  // the newer request renders a draft
    };
    uint64_t number = 100;
    // The stop case runs second with the slow values still set, so both cases have a long full
    // render to interrupt.
    for (const Case& c : {Case{"/api/render", true}, Case{"/api/stop", false}}) {
        SCOPED_TRACE(c.path);
        const uint64_t stopped_before = model_->stopped_renders();
        // A separate copy for the thread, since number is raised again below while the thread may
        // still be reading. The first case uses 101 and 102, the second 103 and 104, and the whole
        // renders afterwards 105 and 106.
        const uint64_t old_number = ++number;
        int old_status = 0;
        std::thread old([&] {
            // client_ sends the newer request while this one is still waiting for its answer, so
            // the old request needs its own connection.
            httplib::Client client("127.0.0.1", port_);
            client.set_read_timeout(std::chrono::seconds(300));
            auto r = client.Post("/api/render", "n=" + std::to_string(old_number) + "&draft=0",
                                 "application/x-www-form-urlencoded");
            old_status = r ? r->status : -1;
        });
        // Waits until the render has begun. A newer request sent sooner could have the old one
        // dropped before it started, which also answers 409 but does not raise stopped_renders.
        // The limit of 60 seconds turns a render that never starts into a failure instead of a
        // hang.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!model_->render_in_flight() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(model_->render_in_flight());
        std::vector<preview::FormField> newer = {{"n", std::to_string(++number)}};
        if (c.draft_renders) newer.push_back({"draft", "1"});
        auto r = post(c.path, newer);
        // The thread writes old_status, so it may be read only after the join. Joining ahead of
        // the ASSERT below also matters because a std::thread destroyed while joinable ends the
        // program.
        old.join();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200) << r->body;
        EXPECT_EQ(old_status, 409);
        EXPECT_EQ(model_->stopped_renders(), stopped_before + 1);
        if (c.draft_renders) {
            // The newer request must have rendered as a draft, at a quarter of each side; the stop
            // request has no frame to look at.
            EXPECT_EQ(r->get_header_value("X-Downsample"), "4");
        }
    }
    // This render follows an interrupted one and the next follows a complete one, so equal PNG
    // bytes show that the stop left nothing behind in the picture.
    auto whole = post("/api/render", {{"n", std::to_string(++number)}, {"draft", "0"}});
    ASSERT_TRUE(whole && whole->status == 200);
    auto again = post("/api/render", {{"n", std::to_string(++number)}, {"draft", "0"}});
    ASSERT_TRUE(again && again->status == 200);
    EXPECT_EQ(whole->body, again->body);
    // One for each of the two cases; the whole renders that ran to their end added none.
    EXPECT_EQ(model_->stopped_renders(), 2u);
    // A negative number is refused as a bad value with 400, not taken as an old request, which
    // would be 409.
    auto bad = post("/api/stop", {{"n", "-1"}});
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);
}

TEST_F(PreviewServerTest, PanelHelpAndAboutAsTheHostShowsThem) {
    open("up");
    auto drawn = client_->Get("/api/panel.png");
    ASSERT_TRUE(drawn && drawn->status == 200);
    const host_io::Image panel = decode(drawn->body);
    EXPECT_EQ(panel.width, 385);
    EXPECT_EQ(panel.height, 88);
    // The answer is itself a picture of the panel, drawn with the pointer at (20, 20).
    auto hovered = post("/api/panel/hover", {{"x", "20"}, {"y", "20"}});
    ASSERT_TRUE(hovered && hovered->status == 200);
    EXPECT_FALSE(same_pixels(decode(hovered->body), panel)) << "the hover lights Help";

    // Clicks are placed in panel pixels: x 13 falls on Help, x 80 at the same height on About.
    // Help answers with a page and one opened target and has no dialog; About answers with a
    // dialog caption and has no help page.
    auto help = post("/api/panel/click", {{"x", "13"}, {"y", "20"}});
    ASSERT_TRUE(help && help->status == 200);
    Json h = Json::parse(help->body);
    EXPECT_EQ(h["help"], "/help/index.html");
    ASSERT_EQ(h["opened"].size(), 1u);
    EXPECT_TRUE(h["opened"][0]["taken"].get<bool>());
    EXPECT_FALSE(h.contains("dialog"));

    auto about = post("/api/panel/click", {{"x", "80"}, {"y", "20"}});
    ASSERT_TRUE(about && about->status == 200);
    Json a = Json::parse(about->body);
    EXPECT_EQ(a["dialog_caption"], "About Tessaline");
    EXPECT_FALSE(a.contains("help"));

    // The About box is the one `tessaline about` draws: PF_Cmd_ABOUT on a fresh effect.
    auto box = client_->Get("/api/about.png");
    ASSERT_TRUE(box && box->status == 200);
    auto path = resolve_module("up");
    auto module = load_module(path.value);
    ASSERT_TRUE(module.ok());
    // The frame size differs from the 320 by 180 of the preview, and the box must be the same
    // picture all the same.
    std::unique_ptr<EffectInstance> effect = create_effect(*module.value, 1920, 1080);
    HostMainWindow window;
    // One scripted Escape closes the modal box, so that run_command returns. The window has to be
    // attached before the command runs, as it is the one that records what was shown.
    window.script = {press_escape()};
    attach_main_window(*effect, window);
    ASSERT_EQ(run_command(*effect, PF_Cmd_ABOUT), PF_Err_NONE);
    ASSERT_FALSE(window.shown.empty());
    EXPECT_TRUE(same_pixels(decode(box->body), window.shown.front().image));
}

// Random malformed requests: each is answered (400, 404, 405, 409 or 200), and the server
// still serves afterwards.
// A page of another site (its name resolved to 127.0.0.1, or a form it posts here) gets 403
// and changes nothing; this server's own pages are served.
TEST_F(PreviewServerTest, RequestsOfOtherSitesAreRefused) {
    open("single");
    // Host and Origin are judged separately: a foreign Host is refused without any Origin, and a
    // foreign Origin even under the loopback Host. The name 127.0.0.1.evil.example begins with the
    // loopback address, so a comparison of the beginning alone would take it for this server.
    struct Case {
        const char* host;
        const char* origin;  // "" for none
        int status;
    } cases[] = {
        {"evil.example", "", 403},
        {"evil.example:8080", "http://evil.example:8080", 403},
        {"127.0.0.1", "http://evil.example", 403},
        {"127.0.0.1.evil.example", "", 403},
        {"127.0.0.1", "https://127.0.0.1.evil.example", 403},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " " + c.origin);
        // Goes through client_ with its usual Host header, so the state can be read before and
        // after the refused request.
        const Json before = state();
        httplib::Headers headers = {{"Host", c.host}};
        if (*c.origin) headers.emplace("Origin", c.origin);
        auto r = client_->Post("/api/set", headers, "Width=77", "application/x-www-form-urlencoded");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status) << r->body;
        if (c.status == 403) {
            EXPECT_EQ(state()["values"], before["values"]);
        }
    }
    // The page's own requests name the server by its loopback address.
    for (const char* host : {"127.0.0.1", "localhost:8080"}) {
        SCOPED_TRACE(host);
        // The server listens on a port the system chose, yet localhost:8080 is accepted: the name
        // decides, not the port.
        httplib::Headers headers = {{"Host", host}, {"Origin", std::string("http://") + host}};
        auto r = client_->Post("/api/set", headers, "Width=77", "application/x-www-form-urlencoded");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200) << r->body;
    }
    EXPECT_EQ(state()["values"]["Width"], "77.000");
}

TEST_F(PreviewServerTest, RandomMalformedRequestsAreAnsweredAndNeverBringItDown) {
    open("single");
    std::mt19937 random(424242);
    const std::vector<std::string> paths = {"/api/set", "/api/render", "/api/panel/hover",
                                            "/api/panel/click"};
    // Largely parts of valid fields, so that some bodies get past the form reader and reach the
    // checks on names and numbers. The long run of nines does not fit into 64 bits.
    const std::vector<std::string> pieces = {"n=", "draft=", "x=", "y=", "Width=", "Glass=",
                                             "Pattern+Kind=", "%", "%ZZ", "&", "=", "-", "1",
                                             "99999999999999999999", "%00", "\xFF", "+", "on"};
    int answered = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string body;
        const int n = static_cast<int>(random() % 8);
        for (int k = 0; k < n; ++k) {
            // About one piece in four is a raw byte, which may be a control character or break the
            // UTF-8.
            if (random() % 4 == 0)
                body.push_back(static_cast<char>(random() % 256));
            else
                body += pieces[random() % pieces.size()];
        }
        const std::string& path = paths[random() % paths.size()];
        auto r = client_->Post(path.c_str(), body, "application/x-www-form-urlencoded");
        ASSERT_TRUE(r) << "no answer to " << path << " " << preview::printable(body);
        const int s = r->status;
        // Random input may still be a valid request, so 200 is allowed, and 409 comes up when a
        // render number falls below one already seen.
        ASSERT_TRUE(s == 200 || s == 400 || s == 409) << s << " for " << path << " "
                                                      << preview::printable(body);
        if (s == 400) {
            EXPECT_TRUE(Json::parse(r->body).contains("error"));
        }
        ++answered;
    }
    EXPECT_EQ(answered, 3000);
    for (int i = 0; i < 200; ++i) {
        std::string path = "/";
        // Draws characters 33 to 126, printable ASCII without the space, which would split the
        // request line.
        for (int k = 0; k < 10; ++k) path.push_back(static_cast<char>(33 + random() % 94));
        auto r = client_->Get(path.c_str());
        // A missing answer is tolerated here, unlike for the posts above; the request for
        // /api/state at the end is what shows that the server still runs.
        if (r) {
            EXPECT_TRUE(r->status == 404 || r->status == 400 || r->status == 200) << path;
        }
    }
    auto r = client_->Get("/api/state");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
}

}  // namespace
