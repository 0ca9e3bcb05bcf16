// Writing one 1920 x 1080 frame (the built-in background) as PNG: the host's own encoder against
// OpenImageIO's PNG writer at its compression levels, and the other formats through the host's
// image-file interface, at both depths. Each encodes into a file of a scratch folder that is
// truncated before every write; bytes/s counts the frame's pixel bytes, and the file size is a
// counter.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <OpenImageIO/imageio.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/io/background.h"
#include "host/io/image_file.h"
#include "host/io/png_io.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

struct Scratch {
    std::string dir;
    Scratch() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tessaline-bench-XXXXXX").string();
        if (mkdtemp(pattern.data())) dir = pattern;
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Scratch& scratch() {
    static Scratch s;
    return s;
}

const host_io::Image& frame(bool deep) {
    static const host_io::Image eight = host_io::make_background(kWidth, kHeight, false).value;
    static const host_io::Image sixteen = host_io::make_background(kWidth, kHeight, true).value;
    return deep ? sixteen : eight;
}

void finish(benchmark::State& state, bool deep, off_t size) {
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * (deep ? 8 : 4));
    state.counters["file_bytes"] = static_cast<double>(size);
}

// The host's writers onto a descriptor: PNG, TIFF, JPEG, EXR.
void BM_HostWriter(benchmark::State& state) {
    const auto format = static_cast<host_io::ImageFormat>(state.range(0));
    const bool deep = state.range(1) != 0;
    const std::string path = scratch().dir + "/host";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    for (auto _ : state) {
        (void)!::ftruncate(fd, 0);
        ::lseek(fd, 0, SEEK_SET);
        host_io::Status s = host_io::write_image_to(fd, format, frame(deep), path);
        if (!s.ok()) state.SkipWithError(s.error.c_str());
    }
    finish(state, deep, ::lseek(fd, 0, SEEK_END));
    ::close(fd);
    state.SetLabel(host_io::format_name(format));
}
BENCHMARK(BM_HostWriter)
    ->ArgsProduct({{int(host_io::ImageFormat::png), int(host_io::ImageFormat::tiff),
                    int(host_io::ImageFormat::jpeg), int(host_io::ImageFormat::exr)},
                   {0, 1}})
    ->Unit(benchmark::kMillisecond);

// OpenImageIO's PNG writer at compression level N (its default is 6), RGBA as the host writes.
void BM_LibraryPng(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    const bool deep = state.range(1) != 0;
    const host_io::Image& image = frame(deep);
    // The interleaved RGBA channels the library takes (converted once, outside the loop).
    std::vector<uint16_t> sixteen;
    std::vector<uint8_t> eight;
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            if (deep) {
                const PF_Pixel16& p = image.row16(y)[x];
                for (uint16_t c : {p.red, p.green, p.blue, p.alpha})
                    sixteen.push_back(host_io::sixteen_from_deep(c));
            } else {
                const PF_Pixel& p = image.row8(y)[x];
                for (uint8_t c : {p.red, p.green, p.blue, p.alpha})
                    eight.push_back(c);
            }
        }
    }
    const OIIO::TypeDesc type = deep ? OIIO::TypeDesc::UINT16 : OIIO::TypeDesc::UINT8;
    OIIO::ImageSpec layout(kWidth, kHeight, 4, type);
    layout.alpha_channel = 3;
    layout.attribute("oiio:UnassociatedAlpha", 1);
    layout.attribute("png:compressionLevel", level);
    const std::string path = scratch().dir + "/library.png";
    for (auto _ : state) {
        std::unique_ptr<OIIO::ImageOutput> out = OIIO::ImageOutput::create("png");
        if (!out->open(path, layout) ||
            !out->write_image(type, deep ? static_cast<const void*>(sixteen.data())
                                         : static_cast<const void*>(eight.data())) ||
            !out->close()) {
            state.SkipWithError(out->geterror().c_str());
        }
    }
    std::error_code ec;
    finish(state, deep, static_cast<off_t>(std::filesystem::file_size(path, ec)));
}
BENCHMARK(BM_LibraryPng)->ArgsProduct({{1, 3, 6}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
