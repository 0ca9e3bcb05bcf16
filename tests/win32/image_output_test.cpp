// Image files on Windows: PNG is the one format; outputs replace their name through a temporary
// file beside it, also for names with backslashes; "-" is standard output or input in binary
// mode whatever mode the descriptor was in.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/io/image_file.h"

namespace {

namespace fs = std::filesystem;
using host_io::ErrorKind;
using host_io::Image;

// Red differs in every pixel, so swapped or shifted pixels show in a comparison: x * 37 + y runs
// from 0 to 226, which fits a byte, and y stays below 37.
Image test_image() {
    host_io::Result<Image> made = host_io::make_image(7, 5, false);
    // ASSERT_TRUE returns without a value, so it cannot be used in a function that returns an
    // Image; a failure here is recorded and the function goes on.
    EXPECT_TRUE(made.ok()) << made.error;
    Image image = made.value;
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            PF_Pixel& p = image.row8(y)[x];
            // Bytes a text-mode stream alters: LF, CR and ^Z among them.
            p.red = static_cast<uint8_t>(x * 37 + y);
            p.green = static_cast<uint8_t>(y % 2 ? '\n' : '\r');
            p.blue = 0x1A;
            p.alpha = static_cast<uint8_t>(255 - x);
        }
    }
    return image;
}

// The sizes are checked with ASSERT because the loops index both images by the expected size. A
// mismatch leaves this function, not the test that called it.
void expect_same_pixels(const Image& expected, const Image& got) {
    ASSERT_EQ(got.width, expected.width);
    ASSERT_EQ(got.height, expected.height);
    for (int32_t y = 0; y < expected.height; ++y) {
        for (int32_t x = 0; x < expected.width; ++x) {
            const PF_Pixel& a = expected.row8(y)[x];
            const PF_Pixel& b = got.row8(y)[x];
            EXPECT_TRUE(a.red == b.red && a.green == b.green && a.blue == b.blue &&
                        a.alpha == b.alpha)
                << "pixel " << x << "," << y;
        }
    }
}

// Gives an empty vector when the file cannot be opened; no failure is reported here.
std::vector<uint8_t> file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Gives each test an empty folder of its own, named after the process id and the test, so that
// processes running at once do not mix their files and the listings below see just what the test
// made.
class ImageOutput : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("tessaline_image_output_" + std::to_string(::_getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path folder_;
};

TEST(ImageFormats, PngIsTheOneOutputFormatAndOthersAreBadInput) {
    // Covers upper and mixed case, a folder before the name, and "-", which has no extension yet
    // counts as PNG; "out" below has none either and is refused.
    for (const char* name : {"out.png", "OUT.PNG", "a\\b.Png", "-"}) {
        host_io::Result<host_io::ImageFormat> f = host_io::output_format(name);
        ASSERT_TRUE(f.ok()) << name << ": " << f.error;
        EXPECT_EQ(f.value, host_io::ImageFormat::png) << name;
    }
    for (const char* name : {"out.tif", "out.tiff", "out.jpg", "out.jpeg", "out.exr", "out"}) {
        host_io::Result<host_io::ImageFormat> f = host_io::output_format(name);
        ASSERT_FALSE(f.ok()) << name;
        EXPECT_EQ(f.kind, ErrorKind::bad_input) << name;
        EXPECT_NE(f.error.find("the formats are .png"), std::string::npos) << f.error;
        EXPECT_EQ(f.error.find(".tif,"), std::string::npos) << f.error;
    }
}

TEST(ImageFormats, FilesOfOtherFormatsAreRefusedOnReading) {
    const uint8_t tiff[] = {'I', 'I', 42, 0, 8, 0, 0, 0};
    host_io::Result<Image> r = host_io::decode_image(tiff, sizeof tiff, "x.tif");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.kind, ErrorKind::bad_input);
    EXPECT_NE(r.error.find("not a PNG file"), std::string::npos) << r.error;
}

TEST_F(ImageOutput, ReplacesAnExistingFileAndLeavesNoTemporaryFile) {
    const Image image = test_image();
    // Forward slashes and the system's backslashes: the temporary file is made in the folder
    // of the name either way, so the rename stays within it.
    const std::string backslashed = (folder_ / "b.png").make_preferred().string();
    const std::string forward = (folder_ / "f.png").generic_string();
    // The older file is written through a temporary stream that closes at the end of its
    // statement, so the test holds no open handle on the name when write_image replaces it.
    for (const std::string& name : {backslashed, forward}) {
        { std::ofstream(name, std::ios::binary) << "an older file"; }
        ASSERT_TRUE(host_io::write_image(name, image).ok()) << name;
        host_io::Result<Image> back = host_io::read_image(name);
        ASSERT_TRUE(back.ok()) << back.error;
        expect_same_pixels(image, back.value);
    }
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(folder_))
        names.push_back(e.path().filename().string());
    // directory_iterator gives the entries in no specified order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"b.png", "f.png"}));
}

TEST_F(ImageOutput, AFolderOfTheNameIsRefusedAndLeftAsItWas) {
    fs::create_directories(folder_ / "taken.png");
    const std::string name = (folder_ / "taken.png").string();
    host_io::Status s = host_io::write_image(name, test_image());
    EXPECT_FALSE(s.ok());
    EXPECT_TRUE(fs::is_directory(folder_ / "taken.png"));
    int entries = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(folder_)) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1) << "a temporary file was left behind";
}

// Standard output and input redirected to files opened in text mode: "-" still carries the
// PNG's bytes unchanged.
TEST_F(ImageOutput, StandardStreamsCarryTheBytesInBinaryMode) {
    const Image image = test_image();
    const fs::path out_file = folder_ / "stdout.png";
    // Text still buffered in stdout would otherwise be flushed into the PNG once descriptor 1
    // points there.
    std::fflush(stdout);
    const int saved_out = ::_dup(1);
    ASSERT_GE(saved_out, 0);
    // In text mode each LF written becomes CR LF, and the PNG signature itself holds LF, so the
    // file decodes only if write_image changes the mode.
    const int out = ::_open(out_file.string().c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_TEXT,
                            _S_IREAD | _S_IWRITE);
    ASSERT_GE(out, 0);
    // The Windows _dup2 returns 0 on success, not the new descriptor as the POSIX dup2 does.
    ASSERT_EQ(::_dup2(out, 1), 0);
    ::_setmode(1, _O_TEXT);
    // The result is checked only after descriptor 1 is restored: an ASSERT that returned here
    // would leave standard output redirected for the tests that follow.
    const host_io::Status written = host_io::write_image("-", image);
    ::_dup2(saved_out, 1);
    ::_close(saved_out);
    ::_close(out);
    ASSERT_TRUE(written.ok()) << written.error;
    const std::vector<uint8_t> bytes = file_bytes(out_file);
    host_io::Result<Image> decoded = host_io::decode_image(bytes.data(), bytes.size(), "stdout");
    ASSERT_TRUE(decoded.ok()) << decoded.error;
    expect_same_pixels(image, decoded.value);

    const int saved_in = ::_dup(0);
    ASSERT_GE(saved_in, 0);
    // Reading in text mode turns CR LF into LF and takes ^Z as the end of the file; the PNG
    // signature holds both, so read_image must change the mode as well.
    const int in = ::_open(out_file.string().c_str(), _O_RDONLY | _O_TEXT);
    ASSERT_GE(in, 0);
    ASSERT_EQ(::_dup2(in, 0), 0);
    ::_setmode(0, _O_TEXT);
    host_io::Result<Image> read = host_io::read_image("-");
    ::_dup2(saved_in, 0);
    ::_close(saved_in);
    ::_close(in);
    ASSERT_TRUE(read.ok()) << read.error;
    expect_same_pixels(image, read.value);
}

}  // namespace
