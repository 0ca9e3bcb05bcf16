// The files the preview serves from inside the program: the page (page/) and the help pages
// (help/ of the source tree), compiled in by embed_files.cmake so nothing is read or fetched at
// run time.
#pragma once

#include <cstddef>
#include <string_view>

namespace preview {

struct EmbeddedFile {
    const char* path;  // as served: "/", "/preview.js", "/help/index.html", ...
    const char* content_type;
    const unsigned char* data;
    size_t size;
};

// The file served at `path`, or null.
const EmbeddedFile* find_embedded_file(std::string_view path);

}  // namespace preview
