#include "host/io/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

// Windows: the temporary file, its sync and its rename over the name are the same (rename
// replaces, posix_compat.h); standard output is switched to binary mode. Symbolic links are not
// followed and FIFOs and devices are not written directly there: the name is always replaced.
#if defined(_WIN32)
#include "host/io/win32/posix_compat.h"
#endif

namespace host_io {

namespace {

// The temporary files being written now, by name, for remove_temporary_files(). A slot is 0
// free, 1 being filled, 2 holding a name.
constexpr int kSlots = 16;
char g_names[kSlots][PATH_MAX];
std::atomic<int> g_state[kSlots];

int claim_slot(const std::string& name) {
    if (name.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = 0;
        if (g_state[i].compare_exchange_strong(expected, 1)) {
            std::memcpy(g_names[i], name.c_str(), name.size() + 1);
            g_state[i].store(2);
            return i;
        }
    }
    return -1;  // more files in flight than slots: this one is not listed
}

void release_slot(int slot) {
    if (slot >= 0) g_state[slot].store(0);
}

// Set by end_temporary_files(): no temporary file is made from then on.
std::atomic<bool> g_ended{false};
// Threads between listing a temporary name and having its file on disk (or having given up).
std::atomic<int> g_creating{0};

// A fraction of a millisecond's sleep, from a signal handler too.
void pause_briefly() {
#if defined(_WIN32)
    Sleep(1);
#else
    const struct timespec t = {0, 200000};
    nanosleep(&t, nullptr);
#endif
}

bool is_separator(char c) {
#if defined(_WIN32)
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

std::string folder_of(const std::string& path) {
    size_t end = path.size();
    while (end > 0 && !is_separator(path[end - 1])) --end;
    return path.substr(0, end);  // with its last separator; empty for a bare name
}

// The final target of `path` when it is a symbolic link (through chains of links); `path`
// itself otherwise. False (errno set) for a loop of links.
bool resolve_links(const std::string& path, std::string* target) {
#if defined(_WIN32)
    *target = path;
    return true;
#else
    std::string current = path;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            *target = current;
            return true;
        }
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink(current.c_str(), buffer, sizeof buffer - 1);
        if (n < 0) return false;
        buffer[n] = '\0';
        const std::string link(buffer);
        current = link[0] == '/' ? link : folder_of(current) + link;
    }
    errno = ELOOP;
    return false;
#endif
}

// A new file beside `path` that no one else has open: ".NAME.PID.N.tmp" in the same folder,
// created exclusively (never through an existing name or link), listed in a slot first.
int create_listed(const std::string& path, std::string* temporary, int* slot) {
    static std::atomic<unsigned> counter{0};
    const std::string folder = folder_of(path);
    const std::string base = path.substr(folder.size());
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temporary = folder + "." + base + "." + std::to_string(::getpid()) + "." +
                     std::to_string(counter.fetch_add(1)) + ".tmp";
        *slot = claim_slot(*temporary);
        int fd = ::open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        const int why = errno;
        release_slot(*slot);
        *slot = -1;
        if (why != EEXIST) {
            errno = why;
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

// create_listed(), unless end_temporary_files() has come (EINTR then); while it runs it is
// counted in g_creating, so that the end waits for its file to be on disk and listed.
int create_temporary(const std::string& path, std::string* temporary, int* slot) {
    g_creating.fetch_add(1);
    if (g_ended.load()) {
        g_creating.fetch_sub(1);
        *slot = -1;
        errno = EINTR;
        return -1;
    }
    const int fd = create_listed(path, temporary, slot);
    const int why = errno;
    g_creating.fetch_sub(1);
    errno = why;
    return fd;
}

// Writes to a descriptor that is not ours to replace (standard output, a FIFO, a device).
Status write_direct(int fd, const std::string& prefix, const std::function<Status(int)>& write) {
    Status s = write(fd);
    if (!s.ok()) return s;
#if defined(_WIN32)
    // A console or a pipe cannot be synced (EBADF).
    if (::fsync(fd) != 0 && errno != EBADF && errno != EINVAL) {
#else
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP) {
#endif
        return Status::io_failure(prefix + std::strerror(errno));
    }
    return Status::success();
}

}  // namespace

bool write_all(int fd, const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = EIO;
            return false;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

void remove_temporary_files() {
    for (int i = 0; i < kSlots; ++i)
        if (g_state[i].load() == 2) ::unlink(g_names[i]);
}

void end_temporary_files() {
    g_ended.store(true);
    // A writer thread may have listed its name and not yet made the file: without this wait
    // the file would appear after the unlink. Bounded, since the signal may have come on that
    // very thread (its file is then made after the process has gone: never).
#if defined(_WIN32)
    const int waits = 200;  // Sleep(1) lasts up to a timer tick
#else
    const int waits = 2000;
#endif
    for (int i = 0; i < waits && g_creating.load() != 0; ++i)
        pause_briefly();
    remove_temporary_files();
}

Status write_output(const std::string& path, const std::string& prefix,
                    const std::function<Status(int fd)>& write) {
    if (is_standard_stream(path)) {
#if defined(_WIN32)
        // Text mode would turn every LF byte of the image into CR LF.
        if (::_setmode(STDOUT_FILENO, _O_BINARY) == -1) {
            return Status::io_failure(prefix + std::strerror(errno));
        }
#endif
        return write_direct(STDOUT_FILENO, prefix, write);
    }
    if (path.empty() || is_separator(path.back())) {
        return Status::failure(prefix + "the name is a folder, not a file");
    }
    std::string target;
    if (!resolve_links(path, &target)) return Status::io_failure(prefix + std::strerror(errno));

#if !defined(_WIN32)
    struct stat info {};
    // A folder of the name is left to the rename, which refuses it (an I/O error).
    if (::stat(target.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode)) {
        {
            const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
            if (fd < 0) return Status::io_failure(prefix + std::strerror(errno));
            Status s = write_direct(fd, prefix, write);
            if (::close(fd) != 0 && s.ok()) s = Status::io_failure(prefix + std::strerror(errno));
            return s;
        }
    }
#endif

    std::string temporary;
    int slot = -1;
    int fd = create_temporary(target, &temporary, &slot);
    if (fd < 0) return Status::io_failure(prefix + std::strerror(errno));
    auto fail = [&](Status why) {
        if (fd >= 0) ::close(fd);
        ::unlink(temporary.c_str());
        release_slot(slot);
        return why;
    };
    if (Status s = write(fd); !s.ok()) return fail(s);
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        return fail(Status::io_failure(prefix + std::strerror(errno)));
    }
    const int closing = fd;
    fd = -1;
    if (::close(closing) != 0) return fail(Status::io_failure(prefix + std::strerror(errno)));
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        return fail(Status::io_failure(prefix + std::strerror(errno)));
    }
    release_slot(slot);
    return Status::success();
}

}  // namespace host_io
