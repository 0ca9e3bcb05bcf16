// Modal dialogs and the shell's "open" on Linux: both forward to the host window that owns them.
#include "platform/window.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

namespace {

// One running dialog. Its window is a HostWindow whose callbacks forward to the owner, so a
// shell open or a nested dialog from inside the dialog reaches the host.
struct DialogSession {
    HostWindow window;
    HostWindow* owner;
    ModuleHandle module;
    DialogProcedure procedure;
    DialogTemplate dialog;
    bool ended;
    intptr_t result;
};

std::mutex g_dialogs_mutex;
std::unordered_set<const HostWindow*> g_running;  // windows of the running dialogs
std::atomic<int64_t> g_dialog_count{0};

int forward_open_target(void* context, const char* target, int32_t show_command) {
    HostWindow* owner = static_cast<DialogSession*>(context)->owner;
    return owner->open_target ? owner->open_target(owner->context, target, show_command) : 0;
}

int forward_next_input(void* context, const DialogView* view, DialogInput* input) {
    HostWindow* owner = static_cast<DialogSession*>(context)->owner;
    return owner->next_dialog_input ? owner->next_dialog_input(owner->context, view, input) : 0;
}

DialogSession* running_session(WindowHandle window) {
    std::lock_guard<std::mutex> lock(g_dialogs_mutex);
    if (!window || !g_running.count(window)) return nullptr;
    return static_cast<DialogSession*>(window->context);
}

intptr_t send(DialogSession& s, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    return s.procedure(&s.window, message, wparam, lparam);
}

void send_command(DialogSession& s, int32_t id) {
    send(s, WM_COMMAND, make_wparam(static_cast<uint16_t>(id), BN_CLICKED), 0);
}

// The close box: WM_CLOSE, and when the procedure leaves it unhandled, IDCANCEL as the
// system's default dialog handling does.
void send_close(DialogSession& s) {
    if (!send(s, WM_CLOSE, 0, 0) && !s.ended) send_command(s, IDCANCEL);
}

const DialogItem* find_button(const DialogTemplate& d, int32_t id) {
    for (int32_t i = 0; i < d.item_count; ++i)
        if (d.items[i].kind == DIALOG_ITEM_BUTTON && d.items[i].id == id) return &d.items[i];
    return nullptr;
}

int32_t default_button_id(const DialogTemplate& d) {
    for (int32_t i = 0; i < d.item_count; ++i)
        if (d.items[i].kind == DIALOG_ITEM_BUTTON && (d.items[i].flags & DIALOG_ITEM_DEFAULT))
            return d.items[i].id;
    return IDOK;
}

// The message loop: one host input at a time, until the procedure ends the dialog.
void run_loop(DialogSession& s) {
    int32_t inputs = 0;
    while (!s.ended) {
        DialogInput input{DIALOG_INPUT_NONE, 0};
        const DialogView view{&s.dialog, s.module, &s.window, inputs};
        const int got = s.owner->next_dialog_input(s.owner->context, &view, &input);
        inputs += 1;
        if (!got || input.kind == DIALOG_INPUT_NONE) {
            send_close(s);
            if (!s.ended) {  // nobody is left to end it
                s.ended = true;
                s.result = -1;
            }
            return;
        }
        switch (input.kind) {
            case DIALOG_INPUT_PRESS:
                // a click can only land on a button that is there
                if (find_button(s.dialog, input.control_id)) send_command(s, input.control_id);
                break;
            case DIALOG_INPUT_ENTER:
                send_command(s, default_button_id(s.dialog));
                break;
            case DIALOG_INPUT_ESCAPE:
                send_command(s, IDCANCEL);
                break;
            case DIALOG_INPUT_CLOSE:
                send_close(s);
                break;
            default:
                break;
        }
    }
}

}  // namespace

extern "C" {

intptr_t run_modal_dialog(ModuleHandle module, int32_t dialog_id, WindowHandle owner,
                          DialogProcedure procedure, intptr_t init_param) {
    if (!owner || !owner->next_dialog_input || !procedure) return -1;
    auto* s = new (std::nothrow) DialogSession;
    if (!s) return -1;
    std::memset(&s->dialog, 0, sizeof s->dialog);
    if (!load_dialog_template(module, dialog_id, &s->dialog)) {
        delete s;
        return -1;
    }
    s->window = HostWindow{s, forward_open_target, forward_next_input};
    s->owner = owner;
    s->module = module;
    s->procedure = procedure;
    s->ended = false;
    s->result = 0;
    try {
        std::lock_guard<std::mutex> lock(g_dialogs_mutex);
        g_running.insert(&s->window);
    } catch (...) {
        delete s;
        return -1;
    }
    g_dialog_count += 1;

    send(*s, WM_INITDIALOG, 0, init_param);
    run_loop(*s);
    send(*s, WM_DESTROY, 0, 0);

    {
        std::lock_guard<std::mutex> lock(g_dialogs_mutex);
        g_running.erase(&s->window);
    }
    g_dialog_count -= 1;
    const intptr_t result = s->result;
    delete s;
    return result;
}

int end_dialog(WindowHandle dialog, intptr_t result) {
    DialogSession* s = running_session(dialog);
    if (!s) return 0;
    s->ended = true;  // a later call replaces the result
    s->result = result;
    return 1;
}

int shell_open(WindowHandle owner, const char* target, int32_t show_command) {
    if (!owner || !target || !owner->open_target) return 0;
    return owner->open_target(owner->context, target, show_command) ? 1 : 0;
}

int64_t platform_live_dialogs() {
    return g_dialog_count.load();
}
}
