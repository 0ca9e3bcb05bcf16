// The platform layer over the real system calls: module path, resources, bitmaps and device
// contexts, page memory regions. The resources are built into this test program (the same
// artwork and property list as a module's), and every bitmap is checked pixel for pixel against
// its committed file, since the bump texture and the panel are computed from these pixels.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "platform/module.h"
#include "platform/page_memory.h"
#include "plugins/basement/plugin.h"
#include "tests/win32/test_support.h"

namespace {

// Checks the platform layer against the running test program itself: self() gives the handle whose
// resources are looked up, and BmpFile supplies the expected pixels. The drawing tests share one
// path: a bitmap loaded from a resource is selected into a memory context, read back with
// get_pixel and compared. Before the loaded bitmap is deleted, the context's original one is
// selected back. Counted's TearDown then expects the live counters at zero, while the page memory
// test follows its region with VirtualQuery before and after the release.
ModuleHandle self() {
    return GetModuleHandleA(nullptr);
}

using win32_test::BmpFile;

struct Counted : ::testing::Test {
    void TearDown() override {
        EXPECT_EQ(platform_live_bitmaps(), 0);
        EXPECT_EQ(platform_live_contexts(), 0);
        EXPECT_EQ(page_live_blocks(), 0);
    }
};
using Resources = Counted;
using Contexts = Counted;

TEST(ModulePath, IsTheProgramsFileCutToTheBuffer) {
    char full[1024];
    const size_t n = module_file_path(self(), full, sizeof full);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(std::strlen(full), n);
    const std::string path(full);
    // Ties the test to the file name of the test program; renaming the executable means changing
    // this tail.
    const std::string tail = "\\platform_tests.exe";
    ASSERT_GE(path.size(), tail.size());
    EXPECT_EQ(path.substr(path.size() - tail.size()), tail) << path;

    // Six bytes hold five characters and the terminator, so the cut path is the first five
    // characters and the returned length is 5, not the full length.
    char small[6];
    EXPECT_EQ(module_file_path(self(), small, sizeof small), 5u);
    EXPECT_EQ(std::string(small), path.substr(0, 5));
    // Null is refused, although GetModuleFileName itself takes null as the running program. The
    // buffer still holds the path from above, so the empty first byte shows that a failed call
    // writes to it.
    EXPECT_EQ(module_file_path(nullptr, full, sizeof full), 0u);
    EXPECT_EQ(full[0], '\0');
}

TEST_F(Resources, PiplIsTheCompileTimeBytesAndBitmapsAreTheFiles) {
    const ResourceEntry* pipl = find_resource(self(), "PIPL", 16000);
    ASSERT_NE(pipl, nullptr);
    // The sizes have to agree before memcmp, which reads pipl->size bytes from both sides.
    ASSERT_EQ(pipl->size, basement_plugin::kPipl.size());
    EXPECT_EQ(std::memcmp(pipl->data, basement_plugin::kPipl.data(), pipl->size), 0);

    // A bitmap resource is its file without the 14-byte file header.
    const BmpFile file("plugins/shared/resources/bitmap_781.bmp");
    const ResourceEntry* bitmap = find_resource(self(), "BITMAP", 781);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->size + 14, file.file_size);
    EXPECT_NE(find_resource(self(), "DIALOG", 777), nullptr);

    EXPECT_EQ(find_resource(self(), "PIPL", 16001), nullptr);
    EXPECT_EQ(find_resource(self(), "BITMAP", 778), nullptr);
    EXPECT_EQ(find_resource(nullptr, "PIPL", 16000), nullptr);
    EXPECT_EQ(load_bitmap_resource(self(), 778), nullptr);
}

TEST_F(Contexts, EveryBitmapReadsBackPixelForPixel) {
    const struct {
        int32_t id;
        const char* file;
    } cases[] = {
        {779, "plugins/basement/resources/bitmap_779.bmp"},
        {781, "plugins/shared/resources/bitmap_781.bmp"},
        {783, "plugins/shared/resources/bitmap_783.bmp"},
        {999, "plugins/shared/resources/bitmap_999.bmp"},
        {1047, "plugins/shared/resources/bitmap_1047.bmp"},
    };
    // Serves as the model for the memory contexts and goes back through release_screen_context,
    // not delete_context.
    ContextHandle screen = get_screen_context();
    ASSERT_NE(screen, nullptr);
    for (const auto& c : cases) {
        const BmpFile file(c.file);
        ASSERT_FALSE(file.pixels.empty()) << c.file;
        BitmapHandle bitmap = load_bitmap_resource(self(), c.id);
        ASSERT_NE(bitmap, nullptr) << c.id;
        int32_t w = 0, h = 0;
        ASSERT_EQ(bitmap_size(bitmap, &w, &h), 1);
        EXPECT_EQ(w, file.width) << c.id;
        EXPECT_EQ(h, file.height) << c.id;

        ContextHandle memory = create_compatible_context(screen);
        ASSERT_NE(memory, nullptr);
        BitmapHandle previous = select_bitmap(memory, bitmap);
        ASSERT_NE(previous, nullptr);
        // Mismatches are counted instead of asserted one by one, so a bad bitmap gives one failure
        // with its id and the number of wrong pixels.
        int64_t wrong = 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                wrong += get_pixel(memory, x, y) != file.at(x, y);
        EXPECT_EQ(wrong, 0) << "bitmap " << c.id;
        // Valid coordinates run from 0 to w - 1 and 0 to h - 1; one step outside, at x = w or y =
        // -1, gives COLOR_INVALID.
        EXPECT_EQ(get_pixel(memory, w, 0), COLOR_INVALID);
        EXPECT_EQ(get_pixel(memory, 0, -1), COLOR_INVALID);

        // Selecting the previous bitmap hands back the loaded one and takes it out of the context,
        // which GDI requires before a bitmap is deleted.
        EXPECT_EQ(select_bitmap(memory, previous), bitmap);
        EXPECT_EQ(delete_bitmap(bitmap), 1);
        EXPECT_EQ(delete_context(memory), 1);
    }
    EXPECT_EQ(release_screen_context(screen), 1);
}

TEST_F(Contexts, BlockCopyCopiesTheRectangleAndRefusesNegativeSizes) {
    const BmpFile lit("plugins/shared/resources/bitmap_781.bmp");
    const BmpFile plain("plugins/shared/resources/bitmap_783.bmp");
    ContextHandle source = create_compatible_context(nullptr);
    ContextHandle target = create_compatible_context(source);
    BitmapHandle a = load_bitmap_resource(self(), 781);
    BitmapHandle b = load_bitmap_resource(self(), 783);
    ASSERT_TRUE(source && target && a && b);
    BitmapHandle old_source = select_bitmap(source, a);
    BitmapHandle old_target = select_bitmap(target, b);
    // The bitmaps the contexts started with are not counted, just the two loaded here.
    EXPECT_EQ(platform_live_bitmaps(), 2);
    EXPECT_EQ(platform_live_contexts(), 2);

    // 10 x 5 pixels from (3, 4) of the source to (20, 30) of the target.
    ASSERT_EQ(block_copy(target, 20, 30, 10, 5, source, 3, 4), 1);
    for (int32_t y = 0; y < plain.height; ++y)
        for (int32_t x = 0; x < plain.width; ++x) {
            // The rectangle excludes its far edges: 20 + 10 = 30 and 30 + 5 = 35, so x 20 to 29
            // and y 30 to 34 change.
            const bool inside = x >= 20 && x < 30 && y >= 30 && y < 35;
            // The source position is (x - 20 + 3, y - 30 + 4), so target (20, 30) shows source (3,
            // 4) and target (29, 34) shows source (12, 8).
            const ColorRef want = inside ? lit.at(x - 17, y - 26) : plain.at(x, y);
            ASSERT_EQ(get_pixel(target, x, y), want) << x << "," << y;
        }
    // A negative width is refused with 0, whereas a width of 0 is an accepted copy of no pixels.
    EXPECT_EQ(block_copy(target, 0, 0, -1, 5, source, 0, 0), 0);
    EXPECT_EQ(block_copy(target, 0, 0, 0, 5, source, 0, 0), 1);

    select_bitmap(source, old_source);
    select_bitmap(target, old_target);
    EXPECT_EQ(delete_bitmap(a), 1);
    EXPECT_EQ(delete_bitmap(b), 1);
    EXPECT_EQ(delete_context(target), 1);
    EXPECT_EQ(delete_context(source), 1);
    EXPECT_EQ(delete_context(nullptr), 0);
}

TEST(PageRegions, EachBlockIsACommittedRegionReleasedWhole) {
    // Three pages of 4096 bytes and 17 more, 12305 in all, is a multiple neither of the page size
    // nor of the 64-byte alignment.
    const size_t bytes = 3 * 4096 + 17;
    unsigned char* block = static_cast<unsigned char*>(page_alloc(bytes));
    ASSERT_NE(block, nullptr);
    MEMORY_BASIC_INFORMATION info{};
    ASSERT_NE(VirtualQuery(block, &info, sizeof info), 0u);
    EXPECT_EQ(info.State, static_cast<DWORD>(MEM_COMMIT));
    EXPECT_EQ(info.Type, static_cast<DWORD>(MEM_PRIVATE));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);
    // The counter holds the bytes asked for, not the whole pages they occupy.
    EXPECT_EQ(page_live_bytes(), static_cast<int64_t>(bytes));
    block[bytes - 1] = 1;  // the last byte asked for is usable
    // Kept before the release because the second query overwrites info, and taken from
    // AllocationBase because the block itself may start inside the region.
    void* base = info.AllocationBase;
    page_free(block);
    ASSERT_NE(VirtualQuery(base, &info, sizeof info), 0u);
    // MEM_FREE shows that the address range was given back; memory merely decommitted would be
    // reported as MEM_RESERVE.
    EXPECT_EQ(info.State, static_cast<DWORD>(MEM_FREE));
    EXPECT_EQ(page_live_blocks(), 0);
    EXPECT_EQ(page_live_bytes(), 0);
}

}  // namespace
