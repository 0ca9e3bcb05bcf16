// Modal dialogs and shell open of the platform layer, driven through a fake host window.
#include "platform/window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs dialog descriptions written as text through run_modal_dialog with both ends replaced:
// FakeModule serves the text as a resource, FakeHost plays the user from a script, and
// about_procedure records the messages it gets. A test fills the script, runs a dialog and
// compares its result and g_messages with an expected list. The log and its two switches are
// globals because the procedure is a plain function without a context argument. SetUp resets them,
// and tests that run several dialogs clear the log in between. Shell open and the description
// parser are called directly, without a dialog.
const char kDialog[] =
    "# a small About box\n"
    "dialog 777 200 120\n"
    "style popup caption sysmenu\n"
    "caption \"About \\\"it\\\"\"\n"
    "font \"MS Sans Serif\" 8\n"
    "picture -1 4 4 100 60 1047\n"
    "text -1 4 70 190 8 \"\"\n"
    "button 7774 110 100 80 14 \"https://example.org/x\"\n"
    "button 2 20 100 80 14 \"Close\" default\n";

// Neither button is marked default, so Enter has no named button to press; the Enter case on this
// dialog expects IDOK.
const char kNoDefault[] =
    "dialog 5 100 50\n"
    "button 1 10 10 30 14 \"OK\"\n"
    "button 2 50 10 30 14 \"Cancel\"\n";

// A module record that holds nothing but a resource table. The entries point at the caller's text
// and do not copy it, so the text must outlive the module, as the literals used here do.
struct FakeModule {
    std::vector<ResourceEntry> entries;
    ResourceTable table{};
    ModuleInfo info{};
    void add(int32_t id, const char* text) {
        ResourceEntry e{};
        std::strncpy(e.type, "DIALOG", sizeof e.type);
        e.id = id;
        e.data = reinterpret_cast<const unsigned char*>(text);
        e.size = static_cast<uint32_t>(std::strlen(text));
        entries.push_back(e);
    }
    // Rebuilds the table on each call, because add may move the vector's storage and leave an
    // earlier table pointing at the old place. The handle is the address of info, so it is the
    // same from call to call, and it is valid as long as this object is neither moved nor
    // destroyed.
    ModuleHandle handle() {
        table = ResourceTable{static_cast<uint32_t>(entries.size()), entries.data()};
        info = ModuleInfo{&table, nullptr};
        return &info;
    }
};

// The host's side: scripted inputs, a record of what was opened and of what it was shown.
struct FakeHost {
    std::vector<DialogInput> script;
    size_t next = 0;
    std::vector<std::string> opened;
    std::vector<int32_t> shows;
    std::vector<std::string> captions;   // caption of the dialog at each request
    std::vector<int32_t> inputs_so_far;  // as the view reported it
    ModuleHandle module_seen = nullptr;
    HostWindow window{this, &FakeHost::open, &FakeHost::input};

    FakeHost() = default;
    FakeHost(const FakeHost&) = delete;  // the window points at this very record
    // Rewinds the script and drops the records so that one host can serve several runs in a test.
    // The window is left alone, as its context still points at this object.
    void reset(std::vector<DialogInput> inputs = {}) {
        script = std::move(inputs);
        next = 0;
        opened.clear();
        shows.clear();
        captions.clear();
        inputs_so_far.clear();
        module_seen = nullptr;
    }

    static int open(void* context, const char* target, int32_t show) {
        auto* h = static_cast<FakeHost*>(context);
        h->opened.push_back(target);
        h->shows.push_back(show);
        return 1;
    }
    // Records the view before looking at the script, so a request that is answered with 0, no more
    // input, leaves a record too: with an empty script captions still gets one entry.
    static int input(void* context, const DialogView* view, DialogInput* in) {
        auto* h = static_cast<FakeHost*>(context);
        h->captions.push_back(view->dialog->caption);
        h->inputs_so_far.push_back(view->inputs_so_far);
        h->module_seen = view->module;
        if (h->next >= h->script.size()) return 0;
        *in = h->script[h->next++];
        return 1;
    }
};

// What the dialog procedure was sent.
struct Message {
    // Holds wparam split into its two halves, so that a WM_COMMAND is compared by control id and
    // by notification code.
    uint32_t message;
    uint16_t id, notification;
    intptr_t lparam;
    bool operator==(const Message& o) const {
        return message == o.message && id == o.id && notification == o.notification &&
               lparam == o.lparam;
    }
};
// Lets GoogleTest print the fields of a message when a comparison of message lists fails, instead
// of its raw bytes.
std::ostream& operator<<(std::ostream& os, const Message& m) {
    return os << "{" << m.message << " " << m.id << "/" << m.notification << " " << m.lparam << "}";
}

std::vector<Message> g_messages;
// Makes about_procedure end the dialog with 99 during WM_INITDIALOG, before the host is asked for
// input.
bool g_end_at_init = false;
// Makes about_procedure ignore IDOK and IDCANCEL, so that no button ends the dialog.
bool g_never_end = false;

// Behaves as the About box's procedure: 7774 opens the address and stays, IDOK and IDCANCEL
// with notification 0 end the dialog.
intptr_t about_procedure(WindowHandle dialog, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    // Recorded ahead of the switch, so that messages the procedure does not handle, such as
    // WM_CLOSE, are in the log too.
    g_messages.push_back({message, low_word(wparam), high_word(wparam), lparam});
    switch (message) {
        case WM_INITDIALOG:
            if (g_end_at_init) end_dialog(dialog, 99);
            return 1;
        case WM_COMMAND:
            if (low_word(wparam) == 7774) {
                shell_open(dialog, "https://example.org/x", SW_SHOW);
                return 1;
            }
            if (!g_never_end && (low_word(wparam) == IDOK || low_word(wparam) == IDCANCEL) &&
                high_word(wparam) == 0) {
                end_dialog(dialog, low_word(wparam));
                return 0;
            }
            return 1;
        case WM_DESTROY:
            return 1;
    }
    // WM_CLOSE arrives here, and the 0 tells the caller that it was not handled.
    return 0;
}

// Gives each test a fresh module, host and message log. The number of live dialogs is noted at the
// start and compared at the end, so refused and abandoned dialogs have to be released just like
// finished ones.
class Dialogs : public ::testing::Test {
  protected:
    void SetUp() override {
        g_messages.clear();
        g_end_at_init = false;
        g_never_end = false;
        module_.add(777, kDialog);
        module_.add(5, kNoDefault);
        // Can be found by its id, but the reader does not know the item word widget; used for the
        // malformed case.
        module_.add(6, "dialog 6 10 10\nwidget 1 2 3 4 5\n");
        live_ = platform_live_dialogs();
    }
    void TearDown() override { EXPECT_EQ(platform_live_dialogs(), live_); }
    // The default 1234 is the lparam in init_, so comparing the messages also shows that the last
    // argument reaches the procedure with WM_INITDIALOG.
    intptr_t run(int32_t id, intptr_t init = 1234) {
        return run_modal_dialog(module_.handle(), id, &host_.window, about_procedure, init);
    }
    const Message init_{WM_INITDIALOG, 0, 0, 1234};
    const Message destroy_{WM_DESTROY, 0, 0, 0};
    Message command(uint16_t id) { return {WM_COMMAND, id, BN_CLICKED, 0}; }
    FakeModule module_;
    FakeHost host_;
    int64_t live_ = 0;
};

TEST_F(Dialogs, InputsReachTheProcedureInOrder) {
    struct Case {
        const char* name;
        int32_t dialog;
        std::vector<DialogInput> script;
        intptr_t result;
        std::vector<uint16_t> commands;  // the WM_COMMAND ids between init and destroy
    };
    // The result is the id of the command that ends the dialog. Dialog 777 marks button 2 as
    // default, so Enter gives IDCANCEL there, while dialog 5 marks none and Enter gives IDOK.
    // Button 1 does not exist in 777, so that press is taken from the script but sends no command.
    const Case cases[] = {
        {"Close button", 777, {{DIALOG_INPUT_PRESS, 2}}, IDCANCEL, {2}},
        {"Enter presses the default button", 777, {{DIALOG_INPUT_ENTER, 0}}, IDCANCEL, {2}},
        {"Escape", 777, {{DIALOG_INPUT_ESCAPE, 0}}, IDCANCEL, {2}},
        {"Enter without a default button", 5, {{DIALOG_INPUT_ENTER, 0}}, IDOK, {1}},
        {"a missing button is no click",
         777,
         {{DIALOG_INPUT_PRESS, 1}, {DIALOG_INPUT_PRESS, 2}},
         IDCANCEL,
         {2}},
        {"web button keeps the dialog open",
         777,
         {{DIALOG_INPUT_PRESS, 7774}, {DIALOG_INPUT_PRESS, 7774}, {DIALOG_INPUT_ESCAPE, 0}},
         IDCANCEL,
         {7774, 7774, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_messages.clear();
        host_.reset(c.script);
        EXPECT_EQ(run(c.dialog), c.result);
        std::vector<Message> expected{init_};
        for (uint16_t id : c.commands)
            expected.push_back(command(id));
        expected.push_back(destroy_);
        EXPECT_EQ(g_messages, expected);
        // Ignored inputs count as taken too: the case with the missing button ends with next at 2,
        // the one with the web button at 3.
        EXPECT_EQ(host_.next, c.script.size()) << "the loop stops once the dialog ends";
    }
}

TEST_F(Dialogs, WebButtonOpensThroughTheOwnerAndTheHostSeesTheDialog) {
    // Button 7774 leaves the dialog running, so a second press is needed to end it and the host is
    // asked twice.
    host_.script = {{DIALOG_INPUT_PRESS, 7774}, {DIALOG_INPUT_PRESS, 2}};
    EXPECT_EQ(run(777), IDCANCEL);
    EXPECT_EQ(host_.opened, std::vector<std::string>{"https://example.org/x"});
    EXPECT_EQ(host_.shows, std::vector<int32_t>{SW_SHOW});
    EXPECT_EQ(host_.captions, (std::vector<std::string>{"About \"it\"", "About \"it\""}));
    // Counts the inputs given before the request: 0 at the first, 1 after the press of 7774.
    EXPECT_EQ(host_.inputs_so_far, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(host_.module_seen, module_.handle());
}

TEST_F(Dialogs, ClosingWithoutInputCancelsOrGivesUp) {
    // no input: the host closes the dialog; the procedure leaves WM_CLOSE unhandled, so the
    // close becomes IDCANCEL
    EXPECT_EQ(run(777), IDCANCEL);
    const std::vector<Message> closed{init_, {WM_CLOSE, 0, 0, 0}, command(IDCANCEL), destroy_};
    EXPECT_EQ(g_messages, closed);

    // a close box press does the same and the loop goes on only if the dialog stays open
    g_messages.clear();
    host_.reset({{DIALOG_INPUT_CLOSE, 0}});
    EXPECT_EQ(run(777), IDCANCEL);
    EXPECT_EQ(g_messages, closed);

    // a procedure that never ends: destroyed all the same once the host has no more input
    g_messages.clear();
    g_never_end = true;
    host_.reset({{DIALOG_INPUT_ESCAPE, 0}});
    EXPECT_EQ(run(777), -1);
    // Escape sends the first IDCANCEL, which is ignored. The script is then empty, so the host's 0
    // brings WM_CLOSE and from it a second IDCANCEL. That is ignored as well, so the dialog is
    // destroyed and the result is -1.
    const std::vector<Message> abandoned{
        init_, command(IDCANCEL), {WM_CLOSE, 0, 0, 0}, command(IDCANCEL), destroy_};
    EXPECT_EQ(g_messages, abandoned);
}

TEST_F(Dialogs, EndingAtInitAsksTheHostNothing) {
    g_end_at_init = true;
    host_.script = {{DIALOG_INPUT_PRESS, 2}};
    EXPECT_EQ(run(777), 99);
    EXPECT_EQ(g_messages, (std::vector<Message>{init_, destroy_}));
    // The scripted press stays unused: input records a caption whenever it is called, so an empty
    // list means it never was.
    EXPECT_TRUE(host_.captions.empty());
}

TEST_F(Dialogs, DialogsThatCannotRunNeverReachTheProcedure) {
    HostWindow mute{nullptr, nullptr, nullptr};  // a window that can run no dialogs
    ModuleHandle module = module_.handle();
    EXPECT_EQ(run_modal_dialog(module, 778, &host_.window, about_procedure, 0), -1) << "missing";
    EXPECT_EQ(run_modal_dialog(module, 6, &host_.window, about_procedure, 0), -1) << "malformed";
    EXPECT_EQ(run_modal_dialog(module, 777, nullptr, about_procedure, 0), -1);
    EXPECT_EQ(run_modal_dialog(module, 777, &mute, about_procedure, 0), -1);
    EXPECT_EQ(run_modal_dialog(module, 777, &host_.window, nullptr, 0), -1);
    EXPECT_EQ(run_modal_dialog(nullptr, 777, &host_.window, about_procedure, 0), -1);
    // Not even WM_INITDIALOG may have been sent: a refusal has to be decided before the procedure
    // is first called.
    EXPECT_TRUE(g_messages.empty());
    EXPECT_EQ(end_dialog(&host_.window, 1), 0) << "the main window is no dialog";
    EXPECT_EQ(end_dialog(nullptr, 1), 0);
}

TEST(ShellOpen, ForwardsToTheOwnerOnly) {
    FakeHost host;
    EXPECT_EQ(shell_open(&host.window, "/some dir/qmtessaline.chm", SW_SHOW), 1);
    EXPECT_EQ(host.opened, std::vector<std::string>{"/some dir/qmtessaline.chm"});
    HostWindow mute{nullptr, nullptr, nullptr};
    // Refused are an owner without an open function, a missing owner and a missing target. The
    // last goes to the working host, so the count of 1 below shows that it was not forwarded.
    EXPECT_EQ(shell_open(&mute, "x", SW_SHOW), 0);
    EXPECT_EQ(shell_open(nullptr, "x", SW_SHOW), 0);
    EXPECT_EQ(shell_open(&host.window, nullptr, SW_SHOW), 0);
    EXPECT_EQ(host.opened.size(), 1u);
}

TEST(DialogReader, RefusesMalformedDescriptions) {
    // One character too many, since the terminator needs a place in the field as well.
    const std::string long_text(DIALOG_MAX_TEXT, 'x');
    std::string many = "dialog 1 10 10\n";
    // The <= makes DIALOG_MAX_ITEMS + 1 items, one over the limit.
    for (int i = 0; i <= DIALOG_MAX_ITEMS; ++i)
        many += "text -1 0 0 1 1 \"\"\n";
    // The entry with a zero byte in its caption is built with an explicit length, because a plain
    // literal would be cut at that byte.
    const std::string bad[] = {
        "",                                  // nothing
        "caption \"x\"\ndialog 1 10 10\n",   // dialog must come first
        "dialog 1 10 10\ndialog 2 10 10\n",  // twice
        "dialog 1 -10 10\n",                 // negative size
        "dialog 1 10 10\nbutton 1 0 0 -5 14 \"a\"\n",
        "dialog 1 10 10\nbutton 1 0 0 5 14 \"a\n",       // unclosed quote
        "dialog 1 10 10\nbutton 1 0 0 5 14 \"a\\n\"\n",  // unknown escape
        "dialog 1 10 10\nbutton 1 0 0 5 14 \"a\" primary\n",
        "dialog 1 10 10\ntext -1 0 0 5 14 \"a\" default\n",  // only buttons are default
        "dialog 1 10 10\npicture -1 0 0 5 14\n",             // no bitmap
        "dialog 1 10 10\nstyle popup wobbly\n",
        "dialog 1 10 10\nfont \"MS Sans Serif\" 0\n",
        "dialog 1 10 10x\n",
        "dialog 1 10 10\nbutton -2 0 0 5 14 \"a\"\n",  // ids are -1 or positive
        "dialog 1 10 10\ncaption \"" + long_text + "\"\n",
        std::string("dialog 1 10 10\ncaption \"a\0b\"\n", 30),
        many,
    };
    for (const std::string& text : bad) {
        DialogTemplate d;
        // Marks the record before the call. Several of the texts begin with a valid dialog line
        // for id 1, so a reader that stored values as it went along would leave 1 here.
        d.id = -7;
        EXPECT_EQ(parse_dialog_template(text.data(), text.size(), &d), 0) << text;
        EXPECT_EQ(d.id, -7) << "a refused description leaves the record alone";
    }
    // the limits themselves are fine, and so are comments, blank lines and CR LF endings
    const std::string good =
        "\r\n# note\ndialog 1 10 10\r\ncaption \"" + long_text.substr(1) + "\"\r\n  \n";
    DialogTemplate d;
    ASSERT_EQ(parse_dialog_template(good.data(), good.size(), &d), 1);
    // substr(1) drops one character from long_text, which leaves the longest caption that fits
    // together with its terminator.
    EXPECT_EQ(std::strlen(d.caption), size_t(DIALOG_MAX_TEXT - 1));
}

}  // namespace
