#include "cli/cli_support.h"

#include <ostream>

#include "host/module_names.h"

int report_bad_input(CliStreams& io, const std::string& message) {
    io.err << "tessaline: " << message << "\n";
    return kExitBadInput;
}

int report_module_error(CliStreams& io, const std::string& what, int32_t code) {
    io.err << "tessaline: " << what << " failed with error " << code << "\n";
    return kExitModuleError;
}

std::unique_ptr<LoadedModule> open_module(CliStreams& io, const std::string& argument) {
    std::string path, error;
    if (!resolve_module(argument, path, error)) {
        report_bad_input(io, error);
        return nullptr;
    }
    std::unique_ptr<LoadedModule> module = load_module(path, error);
    if (!module) report_bad_input(io, path + ": " + error);
    return module;
}
