// Whole-file reading shared by the readers of host/io (not for use outside this folder).
#pragma once

#include <cstddef>
#include <string>

namespace host_io {

// Reads the regular file at `path` into `bytes`. On failure returns false and sets `reason`
// ("No such file or directory", "it is a folder", "it is larger than N bytes", ...).
bool read_whole_file(const std::string& path, size_t max_bytes, std::string* bytes,
                     std::string* reason);

}  // namespace host_io
