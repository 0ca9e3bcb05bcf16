// Helpers shared by the engine's tests: frames, one call of the engine with records, and
// (when VITRELLE_TEST_IMAGES names a folder) PNGs of images that failed a comparison.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/synthetic/synthetic_scene.h"
#include "engine/engine_api.h"

namespace engine_test {

struct Settings {
    unsigned char mode = 6;
    unsigned char quality = 0;
    bool deep = false;
    int threads = 0;
};

// Calls the six setters and vitrelle_set_threads.
void apply(const Settings& s);

// One __RasterScene call over `dst` (8- or 16-bit channels by s.deep, given as bytes).
void render(const Settings& s, std::vector<uint8_t>& dst, const std::vector<uint8_t>& src,
            int width, int height, const synthetic::Mesh& mesh, synthetic::Records& records);

// Same over 16-bit frames.
void render(const Settings& s, std::vector<uint16_t>& dst, const std::vector<uint16_t>& src,
            int width, int height, const synthetic::Mesh& mesh, synthetic::Records& records);

// Records with no lights, black material and no textures: only what a test sets shows.
synthetic::Records plain_records();

// Writes expected and actual images to $VITRELLE_TEST_IMAGES/<name>_{expected,actual}.png
// when that variable is set (8-bit engine frames, red, green, blue, alpha).
void save_failure_images(const std::string& name, const std::vector<uint8_t>& expected,
                         const std::vector<uint8_t>& actual, int width, int height);

// The process environment variable `name` set to `value`, or removed (the engine reads its
// test switches from the environment).
void set_env(const char* name, const std::string& value);
void unset_env(const char* name);

}  // namespace engine_test
