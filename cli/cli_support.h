// Steps that the subcommands share.
#pragma once

#include <memory>
#include <string>

#include "cli/subcommands.h"
#include "host/effect_instance.h"
#include "host/io/status.h"
#include "host/module_loader.h"

// Exit statuses of the command (listed for users by kExitStatusHelp).
constexpr int kExitOk = 0;
constexpr int kExitModuleError = 1;  // the module answered a command with an error
constexpr int kExitBadInput = 2;     // bad arguments, or a module the host refuses
constexpr int kExitIoError = 3;      // the system failed a read or write (disk full, EFBIG, ...)
// Stopped by SIGINT or SIGTERM: 128 + the signal, 130 and 143.
int exit_status_of_signal(int signal);

// The exit statuses as `tessaline --help` lists them.
extern const char* const kExitStatusHelp;

// SIGINT and SIGTERM stop the program at once: the frame in flight is abandoned, temporary
// output files are removed (host/io/output_file.h), one line goes to stderr and the exit status
// is exit_status_of_signal(). A SIGINT that the program was started ignoring (a shell's
// background job) stays ignored. `progress_line_open` (may be null) is read by the handler: when
// it is set, the line starts with a newline so that it does not land on the progress bar.
void install_stop_signals(const volatile int* progress_line_open);

// Around one render: a SIGINT or SIGTERM that arrives while the render runs does not end the
// program at once but asks the render to stop (render_stop_signalled() turns true, which the
// render session's stop request answers); end_stoppable_render then, the module having given
// back everything, ends the program as the handler would have. A second signal during the
// render ends it at once.
void begin_stoppable_render();
void end_stoppable_render();
bool render_stop_signalled();

// The exit status of a failure of `kind` (host/io/status.h): the one place that decides it.
int exit_status(host_io::ErrorKind kind);

// Prints a failed status as "tessaline: <message>", one line on stderr (nothing when ok);
// returns exit_status(status.kind).
int report(CliStreams& io, const host_io::Status& status);
// report() of bad input with `message`.
int report_bad_input(CliStreams& io, const std::string& message);
// report() of the module error "<what> failed with error <code>".
int report_module_error(CliStreams& io, const std::string& what, int32_t code);

// Resolves and loads MODULE; null after reporting why (exit kExitBadInput).
std::unique_ptr<LoadedModule> open_module(CliStreams& io, const std::string& argument);

// Default layer size of the commands that need one.
constexpr int32_t kDefaultLayerWidth = 1920;
constexpr int32_t kDefaultLayerHeight = 1080;
