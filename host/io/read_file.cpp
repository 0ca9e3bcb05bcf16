#include "host/io/read_file_p.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#if defined(_WIN32)
#include "host/io/win32/posix_compat.h"
#endif

namespace host_io {

namespace {

// Reads `fd` to its end into `bytes`, refusing more than `max_bytes`.
bool read_stream(int fd, size_t max_bytes, std::string* bytes, std::string* reason) {
    try {
        bytes->clear();
        char buffer[1 << 16];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                *reason = std::strerror(errno);
                return false;
            }
            if (got == 0) return true;
            if (bytes->size() + static_cast<size_t>(got) > max_bytes) {
                *reason = "it is larger than " + std::to_string(max_bytes) + " bytes";
                return false;
            }
            bytes->append(buffer, static_cast<size_t>(got));
        }
    } catch (const std::bad_alloc&) {
        *reason = "out of memory";
        return false;
    }
}

}  // namespace

bool read_whole_file(const std::string& path, size_t max_bytes, std::string* bytes,
                     std::string* reason) {
    // "-" is standard input; FIFOs and character devices are read as streams.
    if (path == "-") {
#if defined(_WIN32)
        // Text mode would drop the CR of every CR LF pair and stop at a ^Z byte.
        if (::_setmode(STDIN_FILENO, _O_BINARY) == -1) {
            *reason = std::strerror(errno);
            return false;
        }
#endif
        return read_stream(STDIN_FILENO, max_bytes, bytes, reason);
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *reason = std::strerror(errno);
        return false;
    }
    struct stat info {};
    bool ok = true;
    if (::fstat(fd, &info) != 0) {
        *reason = std::strerror(errno);
        ok = false;
    } else if (S_ISDIR(info.st_mode)) {
        *reason = "it is a folder, not a file";
        ok = false;
    } else if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode) || S_ISSOCK(info.st_mode)) {
        ok = read_stream(fd, max_bytes, bytes, reason);
        ::close(fd);
        return ok;
    } else if (!S_ISREG(info.st_mode)) {
        *reason = "it is not a regular file";
        ok = false;
    } else if (static_cast<unsigned long long>(info.st_size) > max_bytes) {
        *reason = "it is larger than " + std::to_string(max_bytes) + " bytes";
        ok = false;
    }
    if (ok) {
        try {
            bytes->assign(static_cast<size_t>(info.st_size), '\0');
            size_t done = 0;
            while (done < bytes->size()) {
                ssize_t got = ::read(fd, &(*bytes)[done], bytes->size() - done);
                if (got < 0 && errno == EINTR) continue;
                if (got < 0) {
                    *reason = std::strerror(errno);
                    ok = false;
                    break;
                }
                if (got == 0) break;  // the file shrank while we read it
                done += static_cast<size_t>(got);
            }
            bytes->resize(done);
        } catch (const std::bad_alloc&) {
            *reason = "out of memory";
            ok = false;
        }
    }
    ::close(fd);
    return ok;
}

}  // namespace host_io
