# Cross build for 32-bit Windows with Debian's mingw-w64 (packages g++-mingw-w64-i686-posix,
# binutils-mingw-w64-i686). The -posix variant of the compiler is the one with std::thread and
# std::mutex.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(TESSALINE_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${TESSALINE_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TESSALINE_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TESSALINE_MINGW_TRIPLET}-windres)
set(CMAKE_OBJCOPY ${TESSALINE_MINGW_TRIPLET}-objcopy)
set(CMAKE_OBJDUMP ${TESSALINE_MINGW_TRIPLET}-objdump)

# SSE2 arithmetic instead of the x87 unit: single-precision results then round exactly as on
# x86-64, so meshes and images are bit-identical to the Linux build.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
# Each module, the engine and every program carry their own C and C++ runtimes: they need only
# system DLLs (and the modules Vitrelle.dll).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Libraries built for this target (zlib, libpng, GoogleTest: scripts/win32_deps.sh) live in
# TESSALINE_WIN32_PREFIX; the compiler's own sysroot holds the system's.
if(NOT DEFINED TESSALINE_WIN32_PREFIX)
  set(TESSALINE_WIN32_PREFIX "$ENV{TESSALINE_WIN32_PREFIX}")
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${TESSALINE_MINGW_TRIPLET} ${TESSALINE_WIN32_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ZLIB_USE_STATIC_LIBS ON)  # zlib linked in, not zlib1.dll

# Programs built here run under wine (tests, test discovery).
find_program(TESSALINE_WINE wine)
if(TESSALINE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TESSALINE_WINE})
endif()
