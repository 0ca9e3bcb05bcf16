// The About box's dialog procedure, message by message and through a modal run over the host's
// main window.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/main_window.h"
#include "shell/about_box.h"

namespace {

// A module holding only an About box description.
struct AboutModule {
    // entry.data points into this string, table points at entry and info at table, so the object
    // refers to itself. A copied or moved module would still point at the source's members; keep
    // it in place, and leave text unchanged while a dialog is using it.
    std::string text;
    ResourceEntry entry{};
    ResourceTable table{};
    ModuleInfo info{};
    explicit AboutModule(std::string description) : text(std::move(description)) {
        std::strncpy(entry.type, "DIALOG", sizeof entry.type);
        entry.id = kAboutDialogId;
        entry.data = reinterpret_cast<const unsigned char*>(text.data());
        entry.size = static_cast<uint32_t>(text.size());
        table = ResourceTable{1, &entry};
        info = ModuleInfo{&table, nullptr};
    }
};

// The number after "button" is the id that arrives in WM_COMMAND: 2 is IDCANCEL and 1 is IDOK.
// Close carries "default", which is why Enter ends the modal run with IDCANCEL and not IDOK.
// Button 9 stands for an id with no action of its own.
const char kDescription[] =
    "dialog 777 336 331\n"
    "style popup caption sysmenu modalframe center 3dlook\n"
    "caption \"About Tessaline\"\n"
    "font \"MS Sans Serif\" 8\n"
    "button 7774 218 301 82 14 \"web\"\n"
    "button 2 132 301 82 14 \"Close\" default\n"
    "button 1 40 301 82 14 \"OK\"\n"
    "button 9 10 301 20 14 \"Other\"\n";

TEST(AboutBox, ProcedureAnswersEachMessage) {
    // Outside a running dialog end_dialog and shell_open refuse the handle, so only the answers
    // are seen here; what they do is seen in the modal runs below.
    struct Case {
        const char* name;
        uint32_t message;
        uintptr_t wparam;
        intptr_t result;
    };
    // For IDCANCEL the notification code matters as well as the id: with 0 the answer is 0, with 1
    // it is 1, the same answer as for the unrelated id 9.
    const Case cases[] = {
        {"init", WM_INITDIALOG, 0, 1},
        {"web button", WM_COMMAND, make_wparam(7774, BN_CLICKED), 1},
        {"OK", WM_COMMAND, make_wparam(IDOK, 0), 0},
        {"Cancel", WM_COMMAND, make_wparam(IDCANCEL, 0), 0},
        {"Cancel with a notification", WM_COMMAND, make_wparam(IDCANCEL, 1), 1},
        {"another id", WM_COMMAND, make_wparam(9, 0), 1},
        {"destroy", WM_DESTROY, 0, 1},
        {"close box", WM_CLOSE, 0, 0},
        {"paint", 0x000F, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(about_dialog_procedure(nullptr, c.message, c.wparam, 0), c.result) << c.name;
}

TEST(AboutBox, ModalRunsEndOnOkCloseEnterAndEscapeOnly) {
    AboutModule module(kDescription);
    struct Case {
        const char* name;
        std::vector<DialogInput> script;
        intptr_t result;
        size_t requests;  // the dialog asked the host this often for input
        std::vector<std::string> opened;
    };
    const std::string web = TESSALINE_WEB_ADDRESS;
    // Each scripted input costs one request, so the count shows when the dialog ended. "web twice"
    // has three inputs and expects 3; had the first press closed the box, the count would be 1 and
    // Enter would never be read.
    const Case cases[] = {
        {"Escape", {press_escape()}, IDCANCEL, 1, {}},
        {"Enter presses Close", {press_enter()}, IDCANCEL, 1, {}},
        {"Close", {press_button(IDCANCEL)}, IDCANCEL, 1, {}},
        {"OK", {press_button(IDOK)}, IDOK, 1, {}},
        {"another button keeps it open", {press_button(9), press_escape()}, IDCANCEL, 2, {}},
        {"web keeps it open", {press_button(7774), press_escape()}, IDCANCEL, 2, {web}},
        {"web twice",
         {press_button(7774), press_button(7774), press_enter()},
         IDCANCEL,
         3,
         {web, web}},
        {"the close box", {close_box()}, IDCANCEL, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each case starts shown and opened afresh, so the counts below belong to
        // one script.
        HostMainWindow window;
        window.draw_dialogs = false;
        window.script = c.script;
        EXPECT_EQ(run_modal_dialog(&module.info, kAboutDialogId, &window.window,
                                   about_dialog_procedure, 0),
                  c.result);
        EXPECT_EQ(window.shown.size(), c.requests);
        std::vector<std::string> opened;
        for (const OpenedTarget& t : window.opened) {
            opened.push_back(t.target);
            EXPECT_EQ(t.show_command, SW_SHOW);
            EXPECT_TRUE(t.taken);
        }
        // Comparing whole lists checks number and order too: "web twice" needs two entries, and
        // the cases that never press web need none.
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(platform_live_dialogs(), 0);
    }
}

}  // namespace
