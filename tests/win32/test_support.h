// Test helpers for Windows programs under wine: the build's and the sources' folders, and
// committed 24-bit BMP files decoded by hand, to compare what the system shows with the artwork.
#pragma once

#include <windows.h>

#include <cstring>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/win32/import_patch.h"

namespace win32_test {

typedef uint32_t Colour;  // 0x00BBGGRR, as the system's colour values

inline Colour make_colour(uint8_t r, uint8_t g, uint8_t b) {
    return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16);
}

// A Linux path as a Windows program under wine sees it (the Linux root is drive Z:).
inline std::string windows_path(std::string path) {
    if (!path.empty() && path[0] == '/') path = "Z:" + path;
    return path;
}

#ifdef TESSALINE_TEST_BIN_DIR
// The folder of the built modules.
inline std::string bin_dir() {
    return windows_path(TESSALINE_TEST_BIN_DIR);
}
#endif

// A source path as a Windows program under wine sees it (the Linux root is drive Z:).
inline std::string source_path(const std::string& relative) {
    const char* dir = std::getenv("TESSALINE_SOURCE_DIR");
    return windows_path(dir ? dir : TESSALINE_TEST_SOURCE_DIR) + "/" + relative;
}

// A 24-bit BMP file decoded by hand: width, height and top-down rows of 0x00BBGGRR colours.
struct BmpFile {
    int32_t width = 0, height = 0;
    std::vector<Colour> pixels;
    size_t file_size = 0;
    explicit BmpFile(const std::string& relative) {
        std::ifstream in(source_path(relative), std::ios::binary);
        std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), {});
        file_size = b.size();
        if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return;
        auto u32 = [&](size_t at) {
            return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                   uint32_t(b[at + 3]) << 24;
        };
        const uint32_t offset = u32(10);
        width = int32_t(u32(18));
        const int32_t h = int32_t(u32(22));
        height = h < 0 ? -h : h;
        if (u32(28) & 0xFFFF) {
            if ((u32(28) & 0xFFFF) != 24) return;
        }
        const size_t stride = (size_t(width) * 3 + 3) / 4 * 4;
        if (offset + stride * height > b.size()) return;
        pixels.resize(size_t(width) * height);
        for (int32_t y = 0; y < height; ++y) {
            const size_t row = h > 0 ? size_t(height - 1 - y) : size_t(y);
            for (int32_t x = 0; x < width; ++x) {
                const unsigned char* p = &b[offset + row * stride + size_t(x) * 3];
                pixels[size_t(y) * width + x] = make_colour(p[2], p[1], p[0]);
            }
        }
    }
    Colour at(int32_t x, int32_t y) const { return pixels[size_t(y) * width + x]; }
};

// What a module asked the shell to open, recorded instead of opened: the module's import of
// ShellExecuteA is pointed here (record_shell_opens).
struct ShellOpen {
    HWND owner;
    std::string verb, target;
    int show;
};
inline std::vector<ShellOpen> g_shell_opens;

inline HINSTANCE WINAPI recording_shell_execute(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR,
                                                LPCSTR, INT show) {
    g_shell_opens.push_back({owner, verb ? verb : "", file ? file : "", show});
    return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(42));  // above 32: success
}

inline bool record_shell_opens(HMODULE module) {
    g_shell_opens.clear();
    void* original = nullptr;
    return ::patch_import(module, "SHELL32.dll", "ShellExecuteA",
                        reinterpret_cast<void*>(&recording_shell_execute), &original);
}

}  // namespace win32_test
