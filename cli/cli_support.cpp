/*
 * Holds what the subcommands share: the mapping from error kinds to exit statuses, one-line error
 * reports, module opening and the stop signals. The reports funnel through report(), which prints
 * a failed status and returns its exit status. The signal handler and the render bracket work
 * together through two flags: between begin_stoppable_render and end_stoppable_render a first
 * signal is only recorded, otherwise it ends the process at once.
 */
#include "cli/cli_support.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <ostream>

#include "host/io/output_file.h"

#include "host/module_names.h"

int exit_status(host_io::ErrorKind kind) {
    switch (kind) {
        case host_io::ErrorKind::none:
            return kExitOk;
        case host_io::ErrorKind::module_error:
            return kExitModuleError;
        case host_io::ErrorKind::bad_input:
            return kExitBadInput;
        case host_io::ErrorKind::io_error:
            return kExitIoError;
    }
    // Reached only by a value outside the enumerators, which then counts as a module error.
    return kExitModuleError;
}

int exit_status_of_signal(int signal) {
    // SIGINT is 2 and SIGTERM is 15, which gives 130 and 143.
    return 128 + signal;
}

const char* const kExitStatusHelp =
    "Exit status:\n"
    "  0    success\n"
    "  1    the module reported an error (its code on stderr)\n"
    "  2    bad input: arguments, values, images, masks, a module the host refuses\n"
    "  3    input/output failure: an output could not be written (disk full, file too large)\n"
    "  130  stopped by SIGINT, 143 stopped by SIGTERM (no partial file is left)\n";

namespace {

// Borrowed from the caller of install_stop_signals and read inside the handler, so the int must
// outlive the handler's use.
const volatile int* g_progress_line_open = nullptr;

volatile sig_atomic_t g_render_in_flight = 0;
volatile sig_atomic_t g_stop_signal = 0;  // taken during a render, not yet acted on

[[noreturn]] void stop_now(int signal) {
    // Temporary files go first, because _exit ends the process without running destructors or
    // atexit handlers. The text goes out through write() since a handler may interrupt a stream
    // operation halfway.
    host_io::end_temporary_files();
    const bool newline = g_progress_line_open != nullptr && *g_progress_line_open != 0;
    const char* text = signal == SIGINT ? "tessaline: stopped by SIGINT\n"
                                        : "tessaline: stopped by SIGTERM\n";
    if (newline) (void)!::write(STDERR_FILENO, "\n", 1);
    (void)!::write(STDERR_FILENO, text, std::strlen(text));
    ::_exit(exit_status_of_signal(signal));
}

extern "C" void on_stop_signal(int signal) {
    // A second signal during the same render finds g_stop_signal already set and falls through to
    // stop_now, which gives a way out of a render that never asks whether to stop.
    if (g_render_in_flight != 0 && g_stop_signal == 0) {
        g_stop_signal = signal;  // the render stops at its next question to the host
        return;
    }
    stop_now(signal);
}

}  // namespace

void install_stop_signals(const volatile int* progress_line_open) {
    // Stored before the handlers are installed, so the first signal already sees it.
    g_progress_line_open = progress_line_open;
#if defined(_WIN32)
    // The C runtime's signal() alone (Ctrl+C arrives as SIGINT); an ignored SIGINT
    // stays ignored, as below.
    if (::signal(SIGINT, on_stop_signal) == SIG_IGN) ::signal(SIGINT, SIG_IGN);
    ::signal(SIGTERM, on_stop_signal);
#else
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    // Both signals are blocked while the handler runs, so SIGTERM cannot cut into the handling of
    // SIGINT or the reverse.
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    for (int signal : {SIGINT, SIGTERM}) {
        struct sigaction old {};
        // SIGINT ignored by the parent stays ignored: a shell starts background jobs so, that
        // the terminal's interrupt does not reach them. SIGTERM always stops the program.
        if (signal == SIGINT && ::sigaction(signal, nullptr, &old) == 0 &&
            old.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
    }
#endif
}

void begin_stoppable_render() {
    g_render_in_flight = 1;
}

void end_stoppable_render() {
    // Lowering the flag before the test leaves no gap: an earlier signal is found in
    // g_stop_signal, and a later one stops the program from the handler itself. With the order
    // reversed, a signal between the two lines would be recorded and not acted on here.
    g_render_in_flight = 0;
    if (g_stop_signal != 0) stop_now(g_stop_signal);
}

bool render_stop_signalled() {
    return g_stop_signal != 0;
}

int report(CliStreams& io, const host_io::Status& status) {
    if (!status.ok()) io.err << "tessaline: " << status.error << "\n";
    return exit_status(status.kind);
}

int report_bad_input(CliStreams& io, const std::string& message) {
    return report(io, host_io::Status::failure(message));
}

int report_module_error(CliStreams& io, const std::string& what, int32_t code) {
    return report(io, host_io::Status::module_failure(what, code));
}

std::unique_ptr<LoadedModule> open_module(CliStreams& io, const std::string& argument) {
    host_io::Result<std::string> path = resolve_module(argument);
    if (!path.ok()) {
        // The reason is printed here, so a caller that gets null returns its exit status without
        // another message.
        report(io, path);
        return nullptr;
    }
    host_io::Result<std::unique_ptr<LoadedModule>> module = load_module(path.value);
    if (!module.ok()) report(io, module);
    return std::move(module.value);
}
