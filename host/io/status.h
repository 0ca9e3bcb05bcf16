// The host's one error type: every failure the host reports, from the readers of host/io up to
// the render session, is a Status (or a Result carrying a value) of one of three kinds:
//   bad_input     what the user gave is wrong (arguments, values, images, masks, modules the
//                 host refuses); the message names what was wrong and what is allowed
//   module_error  the module answered a command with an error; `code` is its PF_Err
//   io_error      the system failed the host (a file could not be written)
// A front end decides from the kind alone what to do (the command line: its exit status,
// cli/cli_support.h).
//
// No function of the host throws (an exception from a library is caught and turned into a
// message). A failure carries one line of text, ready to be printed after the program's name;
// success carries none. A failed call leaves its output arguments unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace host_io {

enum class ErrorKind { none, bad_input, module_error, io_error };

// Success, or one line saying what failed and of which kind.
struct Status {
    ErrorKind kind = ErrorKind::none;
    std::string error;  // one line; empty on success
    int32_t code = 0;   // the module's PF_Err of a module error

    bool ok() const { return kind == ErrorKind::none; }
    static Status success() { return Status{}; }
    // Bad input.
    static Status failure(std::string message) {
        return made(ErrorKind::bad_input, std::move(message), 0);
    }
    static Status io_failure(std::string message) {
        return made(ErrorKind::io_error, std::move(message), 0);
    }
    // "<what> failed with error <code>" (pf_error_text).
    static Status module_failure(const std::string& what, int32_t code);

  protected:
    static Status made(ErrorKind kind, std::string message, int32_t code) {
        Status s;
        s.kind = kind;
        s.error = message.empty() ? std::string("unknown error") : std::move(message);
        s.code = code;
        return s;
    }
};

// A value, or the failure that left none.
template <class T>
struct Result : Status {
    T value{};  // meaningful only when ok()

    static Result success(T v) {
        Result r;
        r.value = std::move(v);
        return r;
    }
    // Bad input.
    static Result failure(std::string message) { return Result(Status::failure(std::move(message))); }
    // Any failure passed on (`why` must not be ok()).
    static Result failure(Status why) { return Result(std::move(why)); }

    Result() = default;

  private:
    explicit Result(Status why) : Status(std::move(why)) {}
};

// "4 (PF_Err_OUT_OF_MEMORY)", or the bare number for a code the host does not name.
std::string pf_error_text(int32_t code);

}  // namespace host_io
