// Windows, modal dialogs and the shell's "open": what the About box and the help button need of
// the system's windowing layer.
//
// Windows: a window is the system's window handle, run_modal_dialog runs the module's DIALOGEX
// resource with DialogBoxParam, end_dialog is EndDialog and shell_open is ShellExecute "open".
// The dialog descriptions, the host window and the dialog inputs below are Linux's alone.
//
// Linux model. There is no window system here; a window is a HostWindow, a small record of
// callbacks by which the host says what it can do for that window. The host's main window (what
// get_platform_data(PF_PlatData_MAIN_WND) gives) is one; the plug-in passes it as owner exactly
// as it would pass a window handle, and run_modal_dialog and shell_open forward to it:
// - open_target: the host records (or opens) a file or web address;
// - next_dialog_input: while a modal dialog runs, the host is asked for the user's next action
//   (press a button, Enter, Escape, close); it may first draw the dialog from the view it is
//   given, laying the items out from dialog units (map_dialog_units) and drawing pictures from
//   the module's bitmaps.
// A running dialog is itself a window: the dialog procedure gets its handle, and shell_open or a
// nested run_modal_dialog with that handle as owner forward to the dialog's owner.
//
// Errors: as in the real calls. run_modal_dialog returns -1 when the dialog cannot be run;
// shell_open returns 0 when nobody took the target; end_dialog returns 0 for a handle that is not
// a running dialog. Nothing throws; nothing is logged.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/module.h"
#include "platform/platform_api.h"

// Window messages a dialog procedure receives, with the system's values. Where the system's own
// headers (<windows.h>) are included first, their macros of the same names and values stand.
#if !defined(WM_DESTROY)
enum : uint32_t {
    WM_DESTROY = 0x0002,
    WM_CLOSE = 0x0010,
    WM_INITDIALOG = 0x0110,
    WM_COMMAND = 0x0111,
};
#endif
// Standard control ids and the button notification of a press.
#if !defined(IDOK)
enum : int32_t { IDOK = 1, IDCANCEL = 2 };
#endif
#if !defined(BN_CLICKED)
enum : uint16_t { BN_CLICKED = 0 };
#endif
// Show commands of shell_open.
#if !defined(SW_SHOW)
enum : int32_t { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOW = 5 };
#endif

inline constexpr uintptr_t make_wparam(uint16_t low, uint16_t high) {
    return uintptr_t(low) | (uintptr_t(high) << 16);
}
inline constexpr uint16_t low_word(uintptr_t v) {
    return uint16_t(v & 0xFFFF);
}
inline constexpr uint16_t high_word(uintptr_t v) {
    return uint16_t((v >> 16) & 0xFFFF);
}

// ------------------------------------------------------------------------------------------------
// Dialog descriptions ("DIALOG" resources), in dialog units.

enum DialogItemKind : int32_t {
    DIALOG_ITEM_BUTTON = 0,   // push button; pressing it sends WM_COMMAND(id, BN_CLICKED)
    DIALOG_ITEM_TEXT = 1,     // static text, left-aligned
    DIALOG_ITEM_PICTURE = 2,  // static picture: bitmap `bitmap_id`, drawn at its own pixel size
                              // from the item's top-left corner
};
enum : uint32_t { DIALOG_ITEM_DEFAULT = 1u << 0 };  // the default button (Enter presses it)
enum : uint32_t {
    DIALOG_STYLE_POPUP = 1u << 0,
    DIALOG_STYLE_CAPTION = 1u << 1,
    DIALOG_STYLE_SYSMENU = 1u << 2,
    DIALOG_STYLE_MODALFRAME = 1u << 3,
    DIALOG_STYLE_CENTER = 1u << 4,
    DIALOG_STYLE_3DLOOK = 1u << 5,
};

enum : int32_t { DIALOG_NO_ID = -1, DIALOG_MAX_ITEMS = 32, DIALOG_MAX_TEXT = 256 };

struct DialogItem {
    int32_t kind;                 // DialogItemKind
    int32_t id;                   // control id, DIALOG_NO_ID for none
    int32_t x, y, width, height;  // dialog units
    uint32_t flags;               // DIALOG_ITEM_*
    int32_t bitmap_id;            // pictures only, else 0
    char text[DIALOG_MAX_TEXT];   // UTF-8, NUL-terminated
};

struct DialogTemplate {
    int32_t id;
    int32_t width, height;  // dialog units
    uint32_t style;         // DIALOG_STYLE_*
    char caption[DIALOG_MAX_TEXT];
    char font_name[64];
    int32_t font_size;  // points
    int32_t item_count;
    DialogItem items[DIALOG_MAX_ITEMS];
};

// ------------------------------------------------------------------------------------------------
// Windows

#if defined(_WIN32)
struct HWND__;
typedef HWND__* WindowHandle;  // HWND
#else
struct HostWindow;
typedef HostWindow* WindowHandle;
#endif

#if !defined(_WIN32)

// The user's next action in a running dialog.
enum DialogInputKind : int32_t {
    DIALOG_INPUT_NONE = 0,    // no more input: the host closes the dialog (as its close box)
    DIALOG_INPUT_PRESS = 1,   // a click on the button `control_id`
    DIALOG_INPUT_ENTER = 2,   // the Enter key: presses the default button (IDOK if none)
    DIALOG_INPUT_ESCAPE = 3,  // the Escape key: WM_COMMAND(IDCANCEL)
    DIALOG_INPUT_CLOSE = 4,   // the close box or system menu: WM_CLOSE, then as Escape
};

struct DialogInput {
    int32_t kind;  // DialogInputKind
    int32_t control_id;
};

// What the host gets to see of a running dialog.
struct DialogView {
    const DialogTemplate* dialog;  // the description being shown
    ModuleHandle module;           // the module it came from (bitmaps of pictures)
    WindowHandle window;           // the dialog's own window
    int32_t inputs_so_far;         // how many inputs the host gave before this request
};

struct HostWindow {
    void* context;  // the host's, passed back to every callback
    // Opens a file or web address; nonzero when the host took it. Null: the window cannot.
    int (*open_target)(void* context, const char* target, int32_t show_command);
    // Fills the user's next action in a running dialog; returns 0 when there is none (same as
    // DIALOG_INPUT_NONE). Null: the window cannot run dialogs.
    int (*next_dialog_input)(void* context, const DialogView* view, DialogInput* input);
};

#endif  // !_WIN32

// A dialog procedure, as the system calls it: nonzero when it handled the message. (On Windows
// it has the system's DLGPROC layout: stdcall, and a pointer-sized integer for each parameter.)
typedef intptr_t(PLATFORM_CALLBACK* DialogProcedure)(WindowHandle dialog, uint32_t message,
                                                     uintptr_t wparam, intptr_t lparam);

extern "C" {

// Runs dialog `dialog_id` of the module modally over `owner` and returns the value passed to
// end_dialog. The procedure gets WM_INITDIALOG (wparam 0, lparam = init_param), then one
// WM_COMMAND(make_wparam(id, BN_CLICKED), 0) per button press (Enter: the default button, or IDOK;
// Escape: IDCANCEL; close box: WM_CLOSE, then IDCANCEL unless the procedure handled WM_CLOSE),
// and WM_DESTROY once the dialog ends. When the host has no more input and the procedure does
// not end the dialog on the close that follows, the dialog is destroyed all the same and -1 is
// returned: on Linux nobody is left to press a button. -1 also when the resource is missing or
// malformed, the procedure is null, or the owner cannot run dialogs.
PLATFORM_API intptr_t run_modal_dialog(ModuleHandle module, int32_t dialog_id, WindowHandle owner,
                                       DialogProcedure procedure, intptr_t init_param);
// Ends a running dialog with `result`; the loop stops after the current message.
PLATFORM_API int end_dialog(WindowHandle dialog, intptr_t result);

// The shell's "open" of a file or web address with `owner` as owner window; nonzero when the
// owner's host took it. The target is passed on as it is; nothing here runs a program.
PLATFORM_API int shell_open(WindowHandle owner, const char* target, int32_t show_command);

#if !defined(_WIN32)
// Reads a dialog description (the text format of dialog_reader.cpp); 0 when malformed.
PLATFORM_API int parse_dialog_template(const char* text, size_t size, DialogTemplate* dialog);
// Dialog `dialog_id` of the module, parsed; 0 when missing or malformed.
PLATFORM_API int load_dialog_template(ModuleHandle module, int32_t dialog_id,
                                      DialogTemplate* dialog);
// Dialog units to pixels for the dialog's font: x * base_x / 4, y * base_y / 8, rounded. The base
// units of "MS Sans Serif" 8 point on a 96 dpi screen are 6 x 13 pixels; other sizes scale.
PLATFORM_API void map_dialog_units(const DialogTemplate* dialog, int32_t x, int32_t y,
                                   int32_t* pixel_x, int32_t* pixel_y);
#endif

// Running dialogs that have not yet been destroyed (tests prove every dialog ended).
PLATFORM_API int64_t platform_live_dialogs();
}
