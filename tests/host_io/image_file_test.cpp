// Image files by format: every 8-bit and every deep channel value survives a write and a read
// in each lossless format; formats come from extensions (written) and first bytes (read);
// outputs in flight are temporary files that a stop removes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/io/image_file.h"
#include "host/io/output_file.h"
#include "test_files.h"

namespace {

using host_io::Image;
using host_io_test::TempDir;
using host_io::ImageFormat;

// Every channel value of the depth appears in each channel, in different pixels per channel.
Image every_value(bool deep) {
    const int32_t values = deep ? 32769 : 256;
    const int32_t width = 256;
    const int32_t height = (values + width - 1) / width;
    Image image = host_io::make_image(width, height, deep).value;
    for (int32_t i = 0; i < width * height; ++i) {
        const int32_t y = i / width, x = i % width;
        const auto v = [&](int32_t shift) { return static_cast<uint16_t>((i + shift) % values); };
        if (deep) {
            image.row16(y)[x] = PF_Pixel16{v(0), v(7), v(100), v(3001)};
        } else {
            image.row8(y)[x] = PF_Pixel{static_cast<uint8_t>(v(0)), static_cast<uint8_t>(v(7)),
                                        static_cast<uint8_t>(v(100)), static_cast<uint8_t>(v(31))};
        }
    }
    return image;
}

TEST(ImageFile, LosslessFormatsKeepEveryValueAtBothDepths) {
    TempDir dir;
    for (const char* name : {"a.png", "a.tif", "a.tiff", "a.exr"}) {
        for (bool deep : {false, true}) {
            SCOPED_TRACE(std::string(name) + (deep ? " deep" : " 8-bit"));
            const Image image = every_value(deep);
            const std::string path = dir.file(name);
            ASSERT_TRUE(host_io::write_image(path, image).ok());
            host_io::PngReadOptions as;
            as.depth = deep ? host_io::PngDepth::deep : host_io::PngDepth::eight;
            host_io::Result<Image> back = host_io::read_image(path, as);
            ASSERT_TRUE(back.ok()) << back.error;
            EXPECT_EQ(back.value.width, image.width);
            EXPECT_EQ(back.value.height, image.height);
            EXPECT_TRUE(back.value.bytes == image.bytes) << "a channel value changed";
            // Stored as read: integer formats' deep files and EXR's floats read as deep images.
            host_io::Result<Image> stored = host_io::read_image(path);
            ASSERT_TRUE(stored.ok()) << stored.error;
            EXPECT_EQ(stored.value.deep, deep || std::string(name) == "a.exr");
        }
    }
}

TEST(ImageFile, JpegIsEightBitsWithoutAlpha) {
    TempDir dir;
    Image image = host_io::make_image(64, 64, true).value;
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x)
            image.row16(y)[x] = PF_Pixel16{0, 16384, 16384, 16384};  // half-transparent grey
    ASSERT_TRUE(host_io::write_image(dir.file("g.JPG"), image).ok());
    host_io::Result<Image> back = host_io::read_image(dir.file("g.JPG"));
    ASSERT_TRUE(back.ok()) << back.error;
    EXPECT_FALSE(back.value.deep);
    const PF_Pixel p = back.value.row8(30)[30];
    EXPECT_EQ(p.alpha, 255);
    EXPECT_NEAR(p.red, 128, 1);
}

TEST(ImageFile, FormatsFromExtensionsAndFirstBytes) {
    struct Case {
        const char* path;
        bool known;
        ImageFormat format;
    };
    const Case cases[] = {
        {"x.png", true, ImageFormat::png},   {"dir.v2/X.PNG", true, ImageFormat::png},
        {"x.tif", true, ImageFormat::tiff},  {"x.tiff", true, ImageFormat::tiff},
        {"x.jpg", true, ImageFormat::jpeg},  {"x.jpeg", true, ImageFormat::jpeg},
        {"x.exr", true, ImageFormat::exr},   {"-", true, ImageFormat::png},
        {"x.gif", false, ImageFormat::png},  {"x", false, ImageFormat::png},
        {"dir.png/x", false, ImageFormat::png}, {"x.png.bak", false, ImageFormat::png},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        host_io::Result<ImageFormat> f = host_io::output_format(c.path);
        EXPECT_EQ(f.ok(), c.known) << f.error;
        if (c.known) EXPECT_EQ(f.value, c.format);
        if (!c.known) EXPECT_EQ(f.kind, host_io::ErrorKind::bad_input);
    }
    // Reading goes by content: a TIFF named .png reads as the TIFF it is; text is refused.
    TempDir dir;
    const Image image = every_value(false);
    ASSERT_TRUE(host_io::write_image(dir.file("t.tif"), image).ok());
    std::filesystem::rename(dir.file("t.tif"), dir.file("t.png"));
    host_io::Result<Image> back = host_io::read_image(dir.file("t.png"));
    ASSERT_TRUE(back.ok()) << back.error;
    EXPECT_TRUE(back.value.bytes == image.bytes);
    std::ofstream(dir.file("text.exr")) << "v/1 but not really";
    host_io::Result<Image> refused = host_io::read_image(dir.file("text.exr"));
    EXPECT_FALSE(refused.ok());
    EXPECT_NE(refused.error.find("not a PNG, TIFF, JPEG or EXR file"), std::string::npos);
    // A damaged file of a known format is refused with a message, not a crash.
    std::string bytes;
    {
        std::ifstream in(dir.file("t.png"), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::ofstream(dir.file("cut.tif"), std::ios::binary) << bytes.substr(0, bytes.size() / 3);
    EXPECT_FALSE(host_io::read_image(dir.file("cut.tif")).ok());
}

TEST(OutputFile, AFailedOrStoppedWriteLeavesTheOldFileAndNoTemporary) {
    TempDir dir;
    const std::string path = dir.file("out.png");
    std::ofstream(path) << "old";
    // The writer fails: the old file stays, the temporary goes.
    host_io::Status failed = host_io::write_output(path, "p: ", [](int fd) {
        (void)!::write(fd, "partial", 7);
        return host_io::Status::io_failure("p: disk full");
    });
    EXPECT_EQ(failed.kind, host_io::ErrorKind::io_error);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.png"});
    // A stop while writing: the listed temporary file is what remove_temporary_files() removes.
    std::vector<std::string> during, after;
    host_io::write_output(path, "p: ", [&](int) {
        during = dir.entries();
        host_io::remove_temporary_files();
        after = dir.entries();
        return host_io::Status::success();
    });
    ASSERT_EQ(during.size(), 2u);
    EXPECT_NE(during[0].find(".tmp"), std::string::npos);
    EXPECT_EQ(after, std::vector<std::string>{"out.png"});
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
}

// The end on a signal: the file in flight goes, and a writer that comes after it (another
// thread's next frame) makes no file. In a child process, since no file is made after it.
TEST(OutputFile, AfterTheEndNoTemporaryFileIsMade) {
    TempDir dir;
    const std::string path = dir.file("out.png");
    EXPECT_EXIT(
        {
            std::vector<std::string> after_end;
            host_io::write_output(path, "p: ", [&](int) {
                host_io::end_temporary_files();
                after_end = dir.entries();
                return host_io::Status::success();
            });
            const host_io::Status later = host_io::write_output(
                dir.file("next.png"), "p: ", [](int fd) {
                    (void)!::write(fd, "x", 1);
                    return host_io::Status::success();
                });
            const bool ok = after_end.empty() && later.kind == host_io::ErrorKind::io_error &&
                            dir.entries().empty();
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
