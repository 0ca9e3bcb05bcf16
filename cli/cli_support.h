// Steps that the subcommands share.
#pragma once

#include <memory>
#include <string>

#include "cli/subcommands.h"
#include "host/effect_instance.h"
#include "host/io/status.h"
#include "host/module_loader.h"

// Exit statuses of the command.
constexpr int kExitOk = 0;
constexpr int kExitModuleError = 1;  // the module answered a command with an error
constexpr int kExitBadInput = 2;     // bad arguments, or a module the host refuses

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
