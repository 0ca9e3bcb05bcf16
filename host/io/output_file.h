// Where an output goes, decided once for every file the host writes (images of every format):
//   "-"                  standard output, written directly
//   a symbolic link      written through: the link's final target is written as below, the
//                        link itself stays
//   a FIFO, a device or  written directly (opened for writing, never created, replaced or
//   a socket             truncated by rename)
//   a regular file or    written under a temporary name beside it (".NAME.PID.N.tmp", made
//   no file yet          exclusively) and renamed over it only when complete; on failure the
//                        temporary file is removed and the name is left as it was
//   a folder             refused (bad input)
// A failure of the system (the file cannot be made, written, synced or renamed) is an I/O error.
// On Windows: "-" is standard output switched to binary mode; links are not followed and
// FIFOs and devices are not written directly (every name is replaced through a temporary file,
// made beside it whether the name uses / or \).
//
// Temporary files in flight are listed where a signal handler can reach them:
// remove_temporary_files() unlinks them and is async-signal-safe, so a program stopped by a
// signal leaves none behind.
#pragma once

#include <functional>
#include <string>

#include "host/io/status.h"

namespace host_io {

// Writes the output `path` through `write(fd)`, which writes the whole content to `fd` (a
// descriptor open for writing) and reports its own failures; `prefix` starts every message
// ("cannot write image \"x.png\": ").
Status write_output(const std::string& path, const std::string& prefix,
                    const std::function<Status(int fd)>& write);

// Writes `size` bytes to `fd`, retrying short writes; false with errno set on failure.
bool write_all(int fd, const void* data, size_t size);

// Unlinks every temporary output file being written now. Async-signal-safe.
void remove_temporary_files();

// For a program about to exit on a signal: from now on no temporary file is made (a write that
// would make one fails with an I/O error); waits until files that threads are making at this
// moment exist, then unlinks every one being written. Async-signal-safe.
void end_temporary_files();

// True when `path` names standard input or output ("-").
inline bool is_standard_stream(const std::string& path) {
    return path == "-";
}

}  // namespace host_io
