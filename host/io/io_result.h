// Results of the host's input/output helpers.
//
// Error convention of host/io: no function throws (every exception from a library is caught
// inside and turned into a message). A failure carries one line of text that names what was
// wrong and what is allowed, ready to be printed after the program's name; success carries an
// empty message. A failed call leaves its output arguments unchanged.
#pragma once

#include <string>
#include <utility>

namespace host_io {

// Success, or one line saying what failed.
struct Status {
    std::string error;  // empty on success

    bool ok() const { return error.empty(); }
    static Status success() { return Status{}; }
    static Status failure(std::string message) {
        return Status{message.empty() ? std::string("unknown error") : std::move(message)};
    }
};

// A value, or one line saying why there is none.
template <class T>
struct Result {
    T value{};          // meaningful only when ok()
    std::string error;  // empty on success

    bool ok() const { return error.empty(); }
    static Result success(T v) {
        Result r;
        r.value = std::move(v);
        return r;
    }
    static Result failure(std::string message) {
        Result r;
        r.error = message.empty() ? std::string("unknown error") : std::move(message);
        return r;
    }
};

}  // namespace host_io
