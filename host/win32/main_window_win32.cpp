// The host's main window on Windows (host/main_window.h): a real top-level window, the module's
// DialogBoxParamA and ShellExecuteA imports pointed at the host while it is attached, and a
// thread timer that looks at the running dialog from inside its message loop.
#include <windows.h>

#include <cstring>
#include <string>

#include "host/main_window.h"
#include "host/win32/import_patch.h"

namespace {

// The window whose module is attached now (one at a time), and the module's original imports.
HostMainWindow* g_attached = nullptr;
void* g_original_dialog_box = nullptr;
void* g_original_shell_execute = nullptr;
UINT_PTR g_timer = 0;

constexpr UINT kTimerMilliseconds = 50;

bool is_web_address(const std::string& target) {
    return target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0;
}

// The module's ShellExecuteA while attached: recorded, never started. A web address counts as
// taken; a file when it exists as a regular file, else the open fails as the shell's would.
HINSTANCE WINAPI recording_shell_execute(HWND, LPCSTR, LPCSTR file, LPCSTR, LPCSTR, INT show) {
    OpenedTarget opened;
    opened.target = file ? file : "";
    opened.show_command = show;
    const DWORD attributes = file ? GetFileAttributesA(file) : INVALID_FILE_ATTRIBUTES;
    opened.taken = !opened.target.empty() &&
                   (is_web_address(opened.target) ||
                    (attributes != INVALID_FILE_ATTRIBUTES &&
                     (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0));
    if (g_attached) g_attached->opened.push_back(opened);
    const INT_PTR answer = opened.taken ? 42 : SE_ERR_FNF;  // above 32: success
    return reinterpret_cast<HINSTANCE>(answer);
}

// The module's DialogBoxParamA while attached: notes which dialog runs, then runs it.
INT_PTR WINAPI recording_dialog_box(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC procedure,
                                    LPARAM param) {
    if (g_attached) {
        g_attached->dialog_id = IS_INTRESOURCE(name) ? LOWORD(reinterpret_cast<ULONG_PTR>(name)) : 0;
        g_attached->dialog = nullptr;
        g_attached->dialog_inputs = 0;
    }
    return DialogBoxParamA(instance, name, owner, procedure, param);
}

struct Found {
    HWND owner;
    HWND dialog;
};

BOOL CALLBACK find_owned_dialog(HWND window, LPARAM data) {
    auto* found = reinterpret_cast<Found*>(data);
    char name[16] = {};
    GetClassNameA(window, name, sizeof name);
    if (std::strcmp(name, "#32770") == 0 && GetWindow(window, GW_OWNER) == found->owner &&
        IsWindowVisible(window)) {
        found->dialog = window;
        return FALSE;
    }
    return TRUE;
}

// The dialog window as the screen shows it (frame and caption included), read back through
// the dialog's window device context after a synchronous repaint.
host_io::Result<host_io::Image> read_dialog(HWND dialog) {
    using Result = host_io::Result<host_io::Image>;
    RECT r{};
    GetWindowRect(dialog, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0 || w > host_io::kMaxImageSide || h > host_io::kMaxImageSide)
        return Result::failure("the dialog has no drawable size");
    RedrawWindow(dialog, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    HDC source = GetWindowDC(dialog);
    if (!source) return Result::failure("the dialog has no device context");
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;  // rows top first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC memory = CreateCompatibleDC(source);
    HBITMAP bitmap = CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool copied = false;
    if (memory && bitmap) {
        HGDIOBJ previous = SelectObject(memory, bitmap);
        copied = BitBlt(memory, 0, 0, w, h, source, 0, 0, SRCCOPY) != 0;
        GdiFlush();
        SelectObject(memory, previous);
    }
    Result image = host_io::make_image(w, h, false);
    if (copied && image.ok()) {
        const auto* p = static_cast<const uint8_t*>(bits);  // B, G, R, unused
        for (int y = 0; y < h; ++y) {
            PF_Pixel* out = image.value.row8(y);
            for (int x = 0; x < w; ++x, p += 4)
                out[x] = PF_Pixel{255, p[2], p[1], p[0]};
        }
    }
    if (bitmap) DeleteObject(bitmap);
    if (memory) DeleteDC(memory);
    ReleaseDC(dialog, source);
    if (!copied) return Result::failure("the dialog's pixels could not be read");
    return image;
}

void post_key(HWND dialog, WPARAM key) {
    PostMessageA(dialog, WM_KEYDOWN, key, 1);
    PostMessageA(dialog, WM_KEYUP, key, 1 | (3u << 30));
}

// One picture and one input per tick while a dialog of the attached window runs.
void CALLBACK look_at_dialog(HWND, UINT, UINT_PTR, DWORD) {
    HostMainWindow* w = g_attached;
    if (!w || !w->window) return;
    Found found{static_cast<HWND>(w->window), nullptr};
    EnumThreadWindows(GetCurrentThreadId(), find_owned_dialog, reinterpret_cast<LPARAM>(&found));
    if (!found.dialog) return;
    if (found.dialog != w->dialog) {
        w->dialog = found.dialog;
        w->dialog_inputs = 0;
    }
    ShownDialog shown;
    shown.dialog_id = w->dialog_id;
    char caption[256] = {};
    GetWindowTextA(found.dialog, caption, sizeof caption);
    shown.caption = caption;
    shown.inputs_so_far = w->dialog_inputs;
    if (w->draw_dialogs) {
        host_io::Result<host_io::Image> image = read_dialog(found.dialog);
        if (image.ok())
            shown.image = std::move(image.value);
        else
            shown.error = image.error;
    }
    w->shown.push_back(std::move(shown));

    if (w->next_input >= w->script.size()) {  // no more input: closed as by its close box
        PostMessageA(found.dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        return;
    }
    const DialogInput input = w->script[w->next_input++];
    w->dialog_inputs += 1;
    switch (input.kind) {
    case DIALOG_INPUT_ENTER:
        post_key(found.dialog, VK_RETURN);
        break;
    case DIALOG_INPUT_ESCAPE:
        post_key(found.dialog, VK_ESCAPE);
        break;
    case DIALOG_INPUT_PRESS:
        if (HWND button = GetDlgItem(found.dialog, input.control_id))
            PostMessageA(button, BM_CLICK, 0, 0);
        else
            PostMessageA(found.dialog, WM_COMMAND, MAKEWPARAM(input.control_id, BN_CLICKED), 0);
        break;
    default:
        PostMessageA(found.dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    }
}

void detach() {
    if (!g_attached) return;
    if (g_timer) KillTimer(nullptr, g_timer);
    g_timer = 0;
    // The module may be unloaded already (its imports went with it).
    auto* module = static_cast<HMODULE>(g_attached->module);
    HMODULE still = nullptr;
    if (module && !GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                          GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                      reinterpret_cast<LPCSTR>(module), &still))
        module = nullptr;
    if (module && g_original_dialog_box)
        patch_import(module, "USER32.dll", "DialogBoxParamA", g_original_dialog_box, nullptr);
    if (module && g_original_shell_execute)
        patch_import(module, "SHELL32.dll", "ShellExecuteA", g_original_shell_execute, nullptr);
    g_original_dialog_box = g_original_shell_execute = nullptr;
    g_attached->module = nullptr;
    g_attached = nullptr;
}

}  // namespace

HostMainWindow::HostMainWindow() {
    window = CreateWindowExA(0, "STATIC", "Tessaline host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                             0, 800, 600, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

HostMainWindow::~HostMainWindow() {
    if (g_attached == this) detach();
    if (window) DestroyWindow(static_cast<HWND>(window));
}

void attach_main_window(EffectInstance& effect, HostMainWindow& window) {
    detach();
    effect.main_window = window.window;
    if (!effect.module) return;
    auto* module = static_cast<HMODULE>(effect.module->library.handle);
    g_attached = &window;
    window.module = module;
    patch_import(module, "USER32.dll", "DialogBoxParamA",
                 reinterpret_cast<void*>(&recording_dialog_box), &g_original_dialog_box);
    patch_import(module, "SHELL32.dll", "ShellExecuteA",
                 reinterpret_cast<void*>(&recording_shell_execute), &g_original_shell_execute);
    g_timer = SetTimer(nullptr, 0, kTimerMilliseconds, look_at_dialog);
}
