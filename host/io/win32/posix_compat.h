// The few POSIX file calls of host/io on Windows (mingw's C runtime has open, read, close):
// - files are opened in binary mode and not inherited by child processes (the counterpart of
//   close-on-exec);
// - fsync is the runtime's _commit;
// - rename replaces an existing target, as POSIX rename does (the runtime's refuses);
// - no descriptor the runtime's stat describes is a socket.
#pragma once

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>

#ifndef O_CLOEXEC
#define O_CLOEXEC (O_BINARY | O_NOINHERIT)
#endif

#ifndef S_ISSOCK
#define S_ISSOCK(mode) 0
#endif

inline int fsync(int fd) {
    return _commit(fd);
}

inline int host_io_replace_file(const char* from, const char* to) {
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
    errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    return -1;
}
#define rename(from, to) host_io_replace_file(from, to)
