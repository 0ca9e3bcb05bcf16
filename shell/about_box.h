// The About box: dialog 777 of the module, run modally over the host's main window, for
// PF_Cmd_ABOUT and for a click on the panel's About button.
//
//   WM_INITDIALOG               nothing to set up; TRUE
//   WM_COMMAND 7774             the web button: shell "open" of the maker's web address (the
//                               build setting TESSALINE_WEB_ADDRESS) with the dialog as owner and
//                               SW_SHOW; the dialog stays open; TRUE
//   WM_COMMAND IDOK, IDCANCEL   with notification 0 (the Close button, Enter, Escape): end the
//                               dialog with that id; FALSE
//   WM_COMMAND, any other id    TRUE
//   WM_DESTROY                  TRUE
//   any other message           FALSE
//
// Errors: none. A dialog that cannot be run, a host without a main window and a web address the
// shell cannot open are not reported; the command still succeeds.
#pragma once

#include <cstdint>

#include "platform/window.h"
#include "sdk/pf_effect.h"

constexpr int32_t kAboutDialogId = 777;
constexpr int32_t kAboutWebButtonId = 7774;

// The maker's web address, as the build was configured.
extern const char* const kMakerWebAddress;

// The dialog procedure of the About box.
intptr_t PLATFORM_CALLBACK about_dialog_procedure(WindowHandle dialog, uint32_t message,
                                                  uintptr_t wparam, intptr_t lparam) noexcept;

// Gets the host's main window (get_platform_data, PF_PlatData_MAIN_WND) and runs dialog 777 of
// g_module_instance modally with it as owner. The dialog's result is not used.
PF_Err show_about_box(PF_InData* in_data) noexcept;

// The handler of PF_Cmd_ABOUT: show_about_box.
PF_Err about_command(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                     PF_LayerDef* output) noexcept;

// The host's main window, or null when the host gives none.
WindowHandle host_main_window(PF_InData* in_data) noexcept;
