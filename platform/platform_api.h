// Export macro of the platform layer. On Linux the platform layer stands in for the operating
// system's own libraries, so it is one shared library per process, like those. On Windows it is
// a thin layer over the real system libraries, linked into each module.
#pragma once

#if defined(_WIN32)
#define PLATFORM_API
#elif defined(PLATFORM_BUILDING)
#define PLATFORM_API __attribute__((visibility("default")))
#else
#define PLATFORM_API
#endif

// The calling convention of procedures the system calls back (dialog procedures): stdcall on
// 32-bit Windows, the default elsewhere.
#if defined(_WIN32)
#define PLATFORM_CALLBACK __stdcall
#else
#define PLATFORM_CALLBACK
#endif
