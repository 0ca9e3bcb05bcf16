#include "cli/cli_support.h"

#include <ostream>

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
            return kExitBadInput;  // I/O failures share bad input's status for now
    }
    return kExitModuleError;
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
        report(io, path);
        return nullptr;
    }
    host_io::Result<std::unique_ptr<LoadedModule>> module = load_module(path.value);
    if (!module.ok()) report(io, module);
    return std::move(module.value);
}
