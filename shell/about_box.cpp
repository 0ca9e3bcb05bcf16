/*
 * Answers the About command with a modal dialog owned by the host's main window, and reports
 * success whatever becomes of the dialog. show_about_box asks the host for that window first, then
 * stays in run_modal_dialog while about_dialog_procedure handles the messages; about_command only
 * adapts it to the handler signature the dispatcher calls.
 */
#include "shell/about_box.h"

#include "shell/module_instance.h"

#ifndef TESSALINE_WEB_ADDRESS
#error "TESSALINE_WEB_ADDRESS (the maker's web address) is given by the build"
#endif

const char* const kMakerWebAddress = TESSALINE_WEB_ADDRESS;

namespace {

constexpr intptr_t kTrue = 1;
constexpr intptr_t kFalse = 0;

}  // namespace

intptr_t PLATFORM_CALLBACK about_dialog_procedure(WindowHandle dialog, uint32_t message,
                                                  uintptr_t wparam, intptr_t) noexcept {
    switch (message) {
        case WM_INITDIALOG:
            return kTrue;
        case WM_COMMAND: {
            // In WM_COMMAND the low word of wparam is the control id and the high word the
            // notification code.
            const int32_t id = low_word(wparam);
            if (id == kAboutWebButtonId) {
                shell_open(dialog, kMakerWebAddress, SW_SHOW);  // the dialog stays open
                return kTrue;
            }
            if ((id == IDOK || id == IDCANCEL) && high_word(wparam) == 0) {
                end_dialog(dialog, id);
                return kFalse;
            }
            return kTrue;
        }
        case WM_DESTROY:
            return kTrue;
        default:
            return kFalse;
    }
}

WindowHandle host_main_window(PF_InData* in_data) noexcept {
    void* window = nullptr;
    // Each pointer is tested before the next is followed; a null result leaves the dialog without
    // an owner.
    if (!in_data || !in_data->utils || !in_data->utils->get_platform_data) return nullptr;
    if (in_data->utils->get_platform_data(in_data->effect_ref, PF_PlatData_MAIN_WND, &window))
        return nullptr;
    return static_cast<WindowHandle>(window);
}

PF_Err show_about_box(PF_InData* in_data) noexcept {
    run_modal_dialog(g_module_instance, kAboutDialogId, host_main_window(in_data),
                     about_dialog_procedure, 0);
    return PF_Err_NONE;
}

PF_Err about_command(PF_InData* in_data, PF_OutData*, PF_ParamDef*[], PF_LayerDef*) noexcept {
    return show_about_box(in_data);
}
