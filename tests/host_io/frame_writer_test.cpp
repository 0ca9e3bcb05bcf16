// The sequence's frame writer: frames written on several threads land under their own names in
// frame order with their own pixels; a frame that fails leaves the frames before it written,
// no frame after it renamed (an earlier file of that name stays as it was) and no temporary
// file behind; frames sent to standard output follow one another whole.
#include "host/io/frame_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/io/image_file.h"
#include "host/io/png_io.h"
#include "tests/host_io/test_files.h"

namespace {

using host_io::FrameWriter;
using host_io::Image;
using host_io_test::TempDir;

// Frame i: every pixel a colour of its own.
Image frame_image(int i) {
    host_io::Result<Image> made = host_io::make_image(64, 48, false);
    EXPECT_TRUE(made.ok());
    Image image = made.value;
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x)
            image.row8(y)[x] = PF_Pixel{255, static_cast<uint8_t>(i * 20), static_cast<uint8_t>(x),
                                        static_cast<uint8_t>(y)};
    return image;
}

// A frame of noise, slow to compress: the small frames after it are ready long before it is.
Image noise_image(int32_t width, int32_t height) {
    host_io::Result<Image> made = host_io::make_image(width, height, false);
    EXPECT_TRUE(made.ok());
    Image image = made.value;
    uint32_t state = 12345;
    auto next = [&]() {
        state = state * 1664525u + 1013904223u;
        return static_cast<uint8_t>(state >> 24);
    };
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x)
            image.row8(y)[x] = PF_Pixel{255, next(), next(), next()};
    return image;
}

std::string frame_name(const TempDir& dir, int i) {
    return dir.file("f_" + std::to_string(i) + ".png");
}

TEST(FrameWriter, FramesLandInOrderWithTheirOwnPixels) {
    for (int threads : {1, 3, 8}) {
        TempDir dir;
        std::vector<int> reported;
        FrameWriter::Options o;
        o.threads = threads;
        o.most_waiting = threads + 1;
        {
            FrameWriter writer(o);
            for (int i = 0; i < 12; ++i) {
                ASSERT_TRUE(writer.add(i, frame_name(dir, i), frame_image(i)));
                for (const FrameWriter::Written& w : writer.take_written()) {
                    reported.push_back(w.frame);
                    EXPECT_EQ(w.path, frame_name(dir, w.frame));
                }
            }
            EXPECT_TRUE(writer.finish().ok());
            for (const FrameWriter::Written& w : writer.take_written())
                reported.push_back(w.frame);
        }
        std::vector<int> expected;
        for (int i = 0; i < 12; ++i)
            expected.push_back(i);
        EXPECT_EQ(reported, expected) << threads << " threads";
        EXPECT_EQ(dir.entries().size(), 12u) << "no temporary file is left";
        for (int i = 0; i < 12; ++i) {
            host_io::Result<Image> back = host_io::read_png(frame_name(dir, i));
            ASSERT_TRUE(back.ok()) << back.error;
            EXPECT_TRUE(back.value.bytes == frame_image(i).bytes) << "frame " << i;
        }
    }
}

// Frame 4 goes to a folder that does not exist. The files of frames 5 .. 9 from an earlier run
// keep their bytes.
TEST(FrameWriter, AFailedFrameStopsTheRenamesAfterIt) {
    for (int threads : {1, 4}) {
        TempDir dir;
        for (int i = 5; i < 10; ++i)
            host_io_test::write_bytes(frame_name(dir, i), "earlier run " + std::to_string(i));
        FrameWriter::Options o;
        o.threads = threads;
        o.most_waiting = 6;
        int added = 0;
        host_io::Status status;
        {
            FrameWriter writer(o);
            for (int i = 0; i < 10; ++i) {
                const std::string path = i == 4 ? dir.file("missing/f_4.png") : frame_name(dir, i);
                if (!writer.add(i, path, frame_image(i))) break;
                ++added;
            }
            status = writer.finish();
            EXPECT_FALSE(writer.add(10, frame_name(dir, 10), frame_image(10))) << "after finish";
            std::vector<int> listed;
            for (const FrameWriter::Written& w : writer.take_written())
                listed.push_back(w.frame);
            EXPECT_EQ(listed, (std::vector<int>{0, 1, 2, 3}));
        }
        EXPECT_FALSE(status.ok());
        EXPECT_EQ(status.kind, host_io::ErrorKind::io_error) << status.error;
        EXPECT_NE(status.error.find("missing/f_4.png"), std::string::npos) << status.error;
        EXPECT_GE(added, 4);
        std::vector<std::string> expected;
        for (int i = 0; i < 10; ++i)
            if (i != 4) expected.push_back("f_" + std::to_string(i) + ".png");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(dir.entries(), expected) << threads << " threads: nothing else, no temporary";
        for (int i = 0; i < 4; ++i) {
            host_io::Result<Image> back = host_io::read_png(frame_name(dir, i));
            ASSERT_TRUE(back.ok()) << back.error;
            EXPECT_TRUE(back.value.bytes == frame_image(i).bytes);
        }
        for (int i = 5; i < 10; ++i)
            EXPECT_EQ(host_io_test::read_bytes(frame_name(dir, i)),
                      "earlier run " + std::to_string(i));
    }
}

// "-o -" of a sequence: the stream is every frame's file, whole, in frame order, even when a
// later frame is encoded long before an earlier one.
TEST(FrameWriter, FramesToStandardOutputFollowOneAnotherWhole) {
    TempDir dir;
    std::vector<Image> images = {noise_image(1024, 768)};
    for (int i = 1; i < 6; ++i)
        images.push_back(frame_image(i));
    std::string expected;
    for (size_t i = 0; i < images.size(); ++i) {
        const std::string path = frame_name(dir, static_cast<int>(i));
        ASSERT_TRUE(host_io::write_image(path, images[i]).ok());
        expected += host_io_test::read_bytes(path);
    }
    const std::string stream = dir.file("stream.bin");
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    ASSERT_GE(saved, 0);
    const int to = ::open(stream.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(to, 0);
    ASSERT_EQ(::dup2(to, STDOUT_FILENO), STDOUT_FILENO);
    ::close(to);
    host_io::Status status;
    std::vector<int> listed;
    {
        FrameWriter::Options o;
        o.threads = 4;
        o.most_waiting = 6;
        FrameWriter writer(o);
        for (size_t i = 0; i < images.size(); ++i)
            writer.add(static_cast<int>(i), "-", images[i]);
        status = writer.finish();
        for (const FrameWriter::Written& w : writer.take_written())
            listed.push_back(w.frame);
    }
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    EXPECT_TRUE(status.ok()) << status.error;
    EXPECT_EQ(listed, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(host_io_test::read_bytes(stream) == expected)
        << "the stream holds " << host_io_test::read_bytes(stream).size() << " bytes, the frames "
        << expected.size();
}

}  // namespace
