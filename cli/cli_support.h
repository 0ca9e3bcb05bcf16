// Steps that the subcommands share.
#pragma once

#include <memory>
#include <string>

#include "cli/subcommands.h"
#include "host/effect_instance.h"
#include "host/module_loader.h"

// Exit statuses of the command.
constexpr int kExitOk = 0;
constexpr int kExitModuleError = 1;  // the module answered a command with an error
constexpr int kExitBadInput = 2;     // bad arguments, or a module the host refuses

// Prints "tessaline: <message>" as one line on stderr; returns kExitBadInput.
int report_bad_input(CliStreams& io, const std::string& message);
// Prints "tessaline: <what> failed with error <code>"; returns kExitModuleError.
int report_module_error(CliStreams& io, const std::string& what, int32_t code);

// Resolves and loads MODULE; null after reporting why (exit kExitBadInput).
std::unique_ptr<LoadedModule> open_module(CliStreams& io, const std::string& argument);

// Default layer size of the commands that need one.
constexpr int32_t kDefaultLayerWidth = 1920;
constexpr int32_t kDefaultLayerHeight = 1080;
