// Export macro of the platform layer. The platform layer stands in for the operating system's
// own libraries, so it is one shared library per process, like those.
#pragma once

#if defined(_WIN32)
#define PLATFORM_API
#elif defined(PLATFORM_BUILDING)
#define PLATFORM_API __attribute__((visibility("default")))
#else
#define PLATFORM_API
#endif
