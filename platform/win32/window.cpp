// Modal dialogs and the shell's "open" on Windows: DialogBoxParam over the module's DIALOGEX
// resource, EndDialog, ShellExecute.
#include <windows.h>
// after <windows.h>, which it needs
#include <shellapi.h>

#include <atomic>

#include "platform/window.h"

// The procedure type of window.h is the system's DLGPROC in all but the spelling of its integer
// types (int against long for the pointer-sized ones on 32-bit Windows).
static_assert(sizeof(intptr_t) == sizeof(LPARAM) && sizeof(uintptr_t) == sizeof(WPARAM) &&
                  sizeof(intptr_t) == sizeof(INT_PTR),
              "dialog procedure parameters must have the system's sizes");

namespace {

std::atomic<int64_t> g_live_dialogs{0};

}  // namespace

extern "C" {

intptr_t run_modal_dialog(ModuleHandle module, int32_t dialog_id, WindowHandle owner,
                          DialogProcedure procedure, intptr_t init_param) {
    if (!module || !procedure || dialog_id < 0 || dialog_id > 0xFFFF) return -1;
    if (!FindResourceA(module, MAKEINTRESOURCEA(dialog_id), MAKEINTRESOURCEA(5)))  // RT_DIALOG
        return -1;
    g_live_dialogs += 1;
    const INT_PTR result = DialogBoxParamA(module, MAKEINTRESOURCEA(dialog_id), owner,
                                           reinterpret_cast<DLGPROC>(procedure), init_param);
    g_live_dialogs -= 1;
    return result;
}

int end_dialog(WindowHandle dialog, intptr_t result) {
    return dialog && EndDialog(dialog, result) ? 1 : 0;
}

int shell_open(WindowHandle owner, const char* target, int32_t show_command) {
    if (!target) return 0;
    HINSTANCE done = ShellExecuteA(owner, "open", target, nullptr, nullptr, show_command);
    return reinterpret_cast<INT_PTR>(done) > 32 ? 1 : 0;  // the system's rule for success
}

int64_t platform_live_dialogs() {
    return g_live_dialogs.load();
}
}
