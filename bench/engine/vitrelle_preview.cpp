// vitrelle_preview: renders a synthetic frost scene with the plug-ins' default material, lights
// and glass through libVitrelle and writes PNGs, for looking at what each draw mode draws.
//
//   vitrelle_preview OUT_DIR [--size WxH] [--triangles N] [--modes 0,1,2,3,6,8,9]
//                    [--glass on|off|both] [--quality 0|1] [--deep] [--reflect]
//                    [--cut-alpha] [--crop X,Y,W,H] [--threads N]
//
// Files: OUT_DIR/mode<M>_glass<on|off>.png, and with --crop a second, 1:1 cut of that region
// enlarged twice (…_crop.png).
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/synthetic/synthetic_scene.h"
#include "engine/engine_api.h"

namespace {

// Writes tightly packed 8-bit RGBA, first row at the top, so rgba must hold w * h * 4 bytes. A
// file that cannot be opened and an error raised inside libpng both come back as false.
bool write_png(const std::string& path, const std::vector<uint8_t>& rgba, int w, int h) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, where setjmp then returns nonzero. The calls
    // that can fail while encoding must therefore come after this line, and this branch has to
    // release both the png structures and the file itself.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) {
        // The cast comes first so that the whole offset is computed in size_t rather than int.
        png_write_row(png, const_cast<png_bytep>(&rgba[static_cast<size_t>(y) * w * 4]));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return true;
}

// The initial values are what a run with only OUT_DIR uses; parse overwrites just the fields whose
// flags appear.
struct Options {
    std::string out;
    int width = 1920, height = 1080, triangles = 120000, quality = 1, threads = 0;
    std::vector<int> modes{0, 1, 2, 3, 6, 8, 9};
    int glass = 2;  // 0 off, 1 on, 2 both
    bool deep = false, reflect = false, cut_alpha = false;
    // X, Y, width, height in pixels of the full picture. A width or height of zero, as here, means
    // that no crop is written.
    int crop[4] = {0, 0, 0, 0};
};

// Takes the first argument as the output folder whatever it looks like, then walks the flags.
// False, which makes main print the usage text, comes from an unknown flag, a malformed size or
// crop, or a picture size that is not positive.
bool parse(int argc, char** argv, Options& o) {
    if (argc < 2) return false;
    o.out = argv[1];
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        // Consumes the flag's value by advancing the loop's own i. A flag at the very end gets an
        // empty string instead: sscanf then matches nothing and parse fails, while atoi yields 0.
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--size") {
            if (std::sscanf(next(), "%dx%d", &o.width, &o.height) != 2) return false;
        } else if (a == "--triangles") {
            o.triangles = std::atoi(next());
        } else if (a == "--modes") {
            o.modes.clear();
            std::string list = next();
            // atoi stops at the comma, so each pass reads one number and then jumps behind the
            // next comma. For "2,13" it reads 2 at position 0, finds the comma at 1, reads 13 at
            // position 2, finds no further comma and ends. An empty list leaves no modes, so
            // nothing is rendered.
            for (size_t p = 0; p < list.size();) {
                o.modes.push_back(std::atoi(list.c_str() + p));
                size_t c = list.find(',', p);
                p = c == std::string::npos ? list.size() : c + 1;
            }
        } else if (a == "--glass") {
            std::string v = next();
            // Every word other than "on" and "off" selects both.
            o.glass = v == "on" ? 1 : v == "off" ? 0 : 2;
        } else if (a == "--quality") {
            o.quality = std::atoi(next());
        } else if (a == "--threads") {
            o.threads = std::atoi(next());
        } else if (a == "--deep") {
            o.deep = true;
        } else if (a == "--reflect") {
            o.reflect = true;
        } else if (a == "--cut-alpha") {
            o.cut_alpha = true;
        } else if (a == "--crop") {
            if (std::sscanf(next(), "%d,%d,%d,%d", &o.crop[0], &o.crop[1], &o.crop[2],
                            &o.crop[3]) != 4) {
                return false;
            }
        } else {
            return false;
        }
    }
    return o.width > 0 && o.height > 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: vitrelle_preview OUT_DIR [--size WxH] [--triangles N] [--modes list] "
                     "[--glass on|off|both] [--quality 0|1] [--deep] [--reflect] [--cut-alpha] "
                     "[--crop X,Y,W,H] [--threads N]\n");
        return 2;
    }
    // Set once, ahead of the first render, since the thread count is not an argument of
    // __RasterScene.
    vitrelle_set_threads(o.threads);
    const int w = o.width, h = o.height;
    // The mesh, background and textures are built once and shared by all the renders, so the
    // pictures differ only by draw mode and glass.
    synthetic::Mesh mesh = synthetic::frost_mesh(w, h, o.triangles, 1);
    std::vector<uint8_t> bg8 = synthetic::background(w, h);
    std::vector<uint16_t> bg16 = synthetic::to_deep(bg8);
    std::vector<uint8_t> bump8 = synthetic::ray_texture();
    std::vector<uint16_t> bump16 = synthetic::to_deep(bump8);
    // Reflection layer: the background turned upside down and shifted in hue order (BGRA).
    std::vector<uint8_t> refl8(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Output row y reads row h - 1 - y: with a height of 1080, row 0 comes from row 1079.
            // Swapping the first two channels and forcing alpha to 255 makes the reflection easy
            // to tell from the background itself.
            const uint8_t* s = &bg8[(static_cast<size_t>(h - 1 - y) * w + x) * 4];
            uint8_t* d = &refl8[(static_cast<size_t>(y) * w + x) * 4];
            d[0] = s[1], d[1] = s[0], d[2] = s[2], d[3] = 255;
        }
    }
    std::vector<uint16_t> refl16 = synthetic::to_deep(refl8);
    std::printf("mesh: %d triangles\n", mesh.triangle_count());

    for (int mode : o.modes) {
        for (int glass = 0; glass < 2; ++glass) {
            if (o.glass != 2 && o.glass != glass) continue;
            // The casts to const void* give both arms of each conditional a common type, as the
            // 8-bit and 16-bit pointers have none. The buffers live outside the loops and so
            // outlast every render that refers to them.
            synthetic::Records r = synthetic::default_records(
                glass != 0, o.deep ? static_cast<const void*>(bump16.data()) : bump8.data(), o.deep,
                o.reflect ? (o.deep ? static_cast<const void*>(refl16.data()) : refl8.data())
                          : nullptr,
                w, h, o.deep);
            // These settings are not arguments of __RasterScene, so they have to be made before
            // the call.
            __SetDrawMode(static_cast<unsigned char>(mode));
            __SetQuality(static_cast<unsigned char>(o.quality));
            __SetDeep(o.deep ? 1 : 0);
            __SetUseMultyRefract(0);
            __SetDubleSide(0);
            // Fresh copies for each picture keep one render's output from becoming the next one's
            // background.
            std::vector<uint8_t> dst8 = bg8, src8 = bg8;
            std::vector<uint16_t> dst16 = bg16, src16 = bg16;
            // Only the destination is cleared; the source keeps the background, so glass still has
            // a picture to work from while dst starts with zero alpha.
            if (o.cut_alpha) {
                std::fill(dst8.begin(), dst8.end(), 0);
                std::fill(dst16.begin(), dst16.end(), 0);
            }
            unsigned char* dst =
                o.deep ? reinterpret_cast<unsigned char*>(dst16.data()) : dst8.data();
            unsigned char* src =
                o.deep ? reinterpret_cast<unsigned char*>(src16.data()) : src8.data();
            __RasterScene(dst, src, w, h, w * 4, static_cast<int>(mesh.points.size()),
                          mesh.triangle_count(), mesh.triangles.data(), mesh.points.data(), w >> 1,
                          h >> 1, 1, &r.material, r.textures, r.light_count, r.lights, &r.glass);
            std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
            for (size_t i = 0; i < out.size(); ++i) {
                // Deep samples count 32768 as full, and adding half of that rounds to nearest:
                // 32768 gives 255 and 16384 gives 128. The product is computed in int, which holds
                // even 65535 * 255.
                out[i] = o.deep ? static_cast<uint8_t>((dst16[i] * 255 + 16384) / 32768) : dst8[i];
            }
            if (o.cut_alpha) {  // show over mid grey so that the alpha is visible
                for (size_t i = 0; i < out.size(); i += 4) {
                    for (int c = 0; c < 3; ++c)
                        out[i + c] = static_cast<uint8_t>(out[i + c] +
                                                          (128 * (255 - out[i + 3]) + 127) / 255);
                    out[i + 3] = 255;
                }
            }
            std::string name =
                o.out + "/mode" + std::to_string(mode) + "_glass" + (glass ? "on" : "off");
            write_png(name + ".png", out, w, h);
            if (o.crop[2] > 0 && o.crop[3] > 0) {
                const int cw = o.crop[2], ch = o.crop[3];
                // Twice the width, twice the height and four bytes a pixel make the factor 16: a
                // 100 x 50 region needs 200 * 100 * 4 = 80000 bytes.
                std::vector<uint8_t> crop(static_cast<size_t>(cw) * ch * 16);
                for (int y = 0; y < ch * 2; ++y) {
                    for (int x = 0; x < cw * 2; ++x) {
                        // Halving x and y repeats each source pixel in a 2 x 2 block, which
                        // enlarges without blending: columns 0 and 1 both read crop[0]. The min
                        // calls repeat the last column or row when the region runs past the right
                        // or bottom edge.
                        int sx = std::min(w - 1, o.crop[0] + x / 2),
                            sy = std::min(h - 1, o.crop[1] + y / 2);
                        std::memcpy(&crop[(static_cast<size_t>(y) * cw * 2 + x) * 4],
                                    &out[(static_cast<size_t>(sy) * w + sx) * 4], 4);
                    }
                }
                write_png(name + "_crop.png", crop, cw * 2, ch * 2);
            }
            std::printf("wrote %s.png\n", name.c_str());
        }
    }
    return 0;
}
