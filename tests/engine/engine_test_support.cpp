/*
 * Runs the engine on test scenes and keeps what a failed comparison needs. Both render overloads
 * push the settings through apply and then make one __RasterScene call, so a render does not
 * depend on an earlier apply. The frames stay owned by the caller, who must size dst beforehand.
 * The PNG output is only a diagnostic: with no folder set, or a file that cannot be opened, it is
 * skipped silently.
 */
#include "tests/engine/engine_test_support.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace engine_test {

void apply(const Settings& s) {
    __SetDrawMode(s.mode);
    __SetQuality(s.quality);
    __SetDeep(s.deep ? 1 : 0);
    __SetUseMultyRefract(0);
    __SetDubleSide(0);
    vitrelle_set_threads(s.threads);
}

void render(const Settings& s, std::vector<uint8_t>& dst, const std::vector<uint8_t>& src,
            int width, int height, const synthetic::Mesh& mesh, synthetic::Records& r) {
    apply(s);
    // An empty src is passed as null, not as a pointer to no pixels. The centre is halved with
    // integer shifts, so a width of 5 gives 2.
    __RasterScene(dst.data(), const_cast<uint8_t*>(src.empty() ? nullptr : src.data()), width,
                  height, width * 4, static_cast<int>(mesh.points.size()), mesh.triangle_count(),
                  const_cast<__Triangle3ds*>(mesh.triangles.data()),
                  const_cast<__Point3ds*>(mesh.points.data()), width >> 1, height >> 1, 1,
                  &r.material, r.textures, r.light_count, r.lights, &r.glass);
}

void render(const Settings& s, std::vector<uint16_t>& dst, const std::vector<uint16_t>& src,
            int width, int height, const synthetic::Mesh& mesh, synthetic::Records& r) {
    // Works on a copy, so 16-bit mode is forced whatever the caller set and the caller's settings
    // stay unchanged.
    Settings deep = s;
    deep.deep = true;
    apply(deep);
    // The stride counts channels, not bytes: a 10-pixel row passes 40 here too, although it takes
    // 80 bytes.
    __RasterScene(
        reinterpret_cast<unsigned char*>(dst.data()),
        src.empty() ? nullptr : reinterpret_cast<unsigned char*>(const_cast<uint16_t*>(src.data())),
        width, height, width * 4, static_cast<int>(mesh.points.size()), mesh.triangle_count(),
        const_cast<__Triangle3ds*>(mesh.triangles.data()),
        const_cast<__Point3ds*>(mesh.points.data()), width >> 1, height >> 1, 1, &r.material,
        r.textures, r.light_count, r.lights, &r.glass);
}

synthetic::Records plain_records() {
    synthetic::Records r = synthetic::default_records(false, nullptr, false, nullptr, 0, 0, false);
    for (int c = 0; c < 3; ++c) {
        r.material.ambient[c] = r.material.diffuse[c] = r.material.specular[c] = 0;
    }
    r.material.self_illum = 0;
    r.light_count = 0;
    return r;
}

namespace {

void write_png(const std::string& path, const std::vector<uint8_t>& rgba, int w, int h) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // A libpng error during the writes jumps back here with a nonzero value, which skips the block
    // and still reaches the cleanup below.
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
                     PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < h; ++y) {
            // Widening y first keeps the offset out of int arithmetic; with w = 10, row 2 starts
            // at byte 80.
            png_write_row(png, const_cast<png_bytep>(&rgba[static_cast<size_t>(y) * w * 4]));
        }
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

}  // namespace

void save_failure_images(const std::string& name, const std::vector<uint8_t>& expected,
                         const std::vector<uint8_t>& actual, int width, int height) {
    const char* dir = std::getenv("VITRELLE_TEST_IMAGES");
    if (dir == nullptr || *dir == '\0') return;
    // fopen creates no folders, so dir must already exist.
    write_png(std::string(dir) + "/" + name + "_expected.png", expected, width, height);
    write_png(std::string(dir) + "/" + name + "_actual.png", actual, width, height);
}

void set_env(const char* name, const std::string& value) {
#if defined(_WIN32)
    // An empty value removes the variable here, while setenv below would keep it set but empty.
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

void unset_env(const char* name) {
#if defined(_WIN32)
    _putenv_s(name, "");  // an empty value removes the variable
#else
    unsetenv(name);
#endif
}

}  // namespace engine_test
