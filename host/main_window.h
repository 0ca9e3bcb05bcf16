// The host's main window: what get_platform_data(PF_PlatData_MAIN_WND) gives the module, the
// owner of its dialogs and of its shell "open" calls.
//
// On Linux it is a HostWindow (platform/window.h) whose callbacks land in a HostMainWindow:
// - open_target records every target the module asked to open, with its show command. Nothing
//   is ever started: a web address (http or https) counts as taken; a file counts as taken
//   when it exists as a regular file, else the open fails as the shell's would.
// - next_dialog_input draws the running dialog (render_dialog) into `shown` and answers the
//   next input of `script`: press a button, Enter, Escape, the close box; when the script is
//   used up it answers "no more input" and the platform closes the dialog.
//
// Dialog images: the client area is laid out from dialog units with map_dialog_units (each item
// rectangle's corners mapped), inside a 3-pixel modal frame under a caption bar with the
// dialog's caption and a close box. Pictures are the module's bitmaps at their own pixel size
// from the item's top-left corner; texts are drawn left-aligned in the item; buttons are raised
// 3D buttons with their caption centred (made smaller, down to 7 pixels, when it would not fit,
// then cut at the button's edge); the default button has a black outline. Text is drawn with
// cairo in the "DejaVu Sans" face at 11 pixels (the 8 point of the description at 96 dpi).
//
// Errors: the callbacks never throw into the module; a dialog that cannot be drawn is recorded
// with an empty image and its error.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/effect_instance.h"
#include "host/io/image.h"
#include "host/io/status.h"
#include "platform/window.h"

struct OpenedTarget {
    std::string target;
    int32_t show_command = 0;
    bool taken = false;  // what the host answered
};

struct ShownDialog {
    int32_t dialog_id = 0;
    std::string caption;
    int32_t inputs_so_far = 0;  // inputs given to this dialog before this picture
    host_io::Image image;       // empty when it could not be drawn
    std::string error;
};

#if defined(_WIN32)
// Windows: the main window is a real top-level window (host/win32/main_window_win32.cpp). The
// module runs its dialogs with the system's DialogBoxParam and opens targets with its own
// ShellExecuteA; while a HostMainWindow is attached, both imports of the module are pointed at
// the host, which records the dialog's id and every target (nothing is started, as on Linux).
// A timer inside the dialog's message loop reads the dialog's picture back through its device
// context, once per input request, and posts the next input of the script (Enter and Escape as
// keys, a press as a click on the button, the close box as SC_CLOSE).
enum DialogInputKind : int32_t {
    DIALOG_INPUT_NONE = 0,
    DIALOG_INPUT_PRESS = 1,
    DIALOG_INPUT_ENTER = 2,
    DIALOG_INPUT_ESCAPE = 3,
    DIALOG_INPUT_CLOSE = 4,
};
struct DialogInput {
    int32_t kind;  // DialogInputKind
    int32_t control_id;
};
#endif

struct HostMainWindow {
#if defined(_WIN32)
    WindowHandle window = nullptr;  // the real window (null when none could be made: no display)
    void* module = nullptr;         // the attached module's instance (its imports are patched)
    int32_t dialog_id = 0;          // the dialog the module last asked the system to run
    WindowHandle dialog = nullptr;  // the running dialog seen last
    int32_t dialog_inputs = 0;      // inputs given to it so far
    ~HostMainWindow();
#else
    HostWindow window{};  // handed to the module; its context is this record
#endif
    std::vector<OpenedTarget> opened;
    std::vector<DialogInput> script;  // answered in order
    size_t next_input = 0;
    std::vector<ShownDialog> shown;  // one per input request
    bool draw_dialogs = true;        // false: record the requests without pictures

    HostMainWindow();
    HostMainWindow(const HostMainWindow&) = delete;  // the window points at this very record
    HostMainWindow& operator=(const HostMainWindow&) = delete;
};

// The instance's get_platform_data(PF_PlatData_MAIN_WND) gives `window` from now on.
void attach_main_window(EffectInstance& effect, HostMainWindow& window);

// Inputs for the script.
inline DialogInput press_button(int32_t id) {
    return DialogInput{DIALOG_INPUT_PRESS, id};
}
inline DialogInput press_enter() {
    return DialogInput{DIALOG_INPUT_ENTER, 0};
}
inline DialogInput press_escape() {
    return DialogInput{DIALOG_INPUT_ESCAPE, 0};
}
inline DialogInput close_box() {
    return DialogInput{DIALOG_INPUT_CLOSE, 0};
}

#if !defined(_WIN32)
// Window geometry of the dialog pictures, in pixels.
constexpr int32_t kDialogFrame = 3;     // the modal frame on each side
constexpr int32_t kDialogCaption = 20;  // the caption bar under the top frame

// A dialog's client-area rectangle in the picture from dialog units (corners mapped).
struct PixelRect {
    int32_t left, top, right, bottom;
};
PixelRect dialog_item_rect(const DialogTemplate& dialog, int32_t x, int32_t y, int32_t width,
                           int32_t height);

// The picture of `dialog` as the host shows it; bitmaps of pictures come from `module`.
host_io::Result<host_io::Image> render_dialog(const DialogTemplate& dialog, ModuleHandle module);
#endif  // !_WIN32
